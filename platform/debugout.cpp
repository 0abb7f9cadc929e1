/*
 * Gives each debugger text to the innermost live capture, then writes it as UTF-8 wherever the
 * environment routes it. One mutex covers both steps, so texts from several threads keep the same
 * order in each. Captures chain through previous_ and must end in reverse order of creation.
 */
#include "platform/debugout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/safe_open.h"
#include "platform/text.h"

namespace win {

namespace {

std::mutex g_mutex;
DebugOutputCapture* g_capture = nullptr;

void WriteRouted(const std::string& line) {
    // Looked up once, at the first text; setting the variable later has no effect.
    static const char* route = std::getenv("ZV_DEBUG_OUTPUT");
    if (route == nullptr || *route == 0) return;
    if (std::string_view(route) == "stderr") {
        std::fputs(line.c_str(), stderr);
        return;
    }
    // Not a link, a FIFO or another user's file: a path from the environment is not trusted.
    std::string why;
    int fd = OpenOwnRegularFile(route, O_WRONLY | O_APPEND | O_CREAT, why);
    if (fd < 0) return;
    // A write may take only part of the line, so the loop resumes at the first unsent byte; errors
    // other than EINTR drop the rest.
    for (std::size_t done = 0; done < line.size();) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

void OutputDebugStringW(const char16_t* text) {
    if (text == nullptr) return;
    std::u16string copy(text);
    std::lock_guard lock(g_mutex);
    if (g_capture != nullptr) g_capture->texts_.push_back(copy);
    WriteRouted(Utf16ToUtf8(copy));
}

DebugOutputCapture::DebugOutputCapture() {
    std::lock_guard lock(g_mutex);
    previous_ = g_capture;
    g_capture = this;
}

DebugOutputCapture::~DebugOutputCapture() {
    std::lock_guard lock(g_mutex);
    g_capture = previous_;
}

std::vector<std::u16string> DebugOutputCapture::Texts() const {
    std::lock_guard lock(g_mutex);
    return texts_;
}

std::string DebugOutputCapture::Joined() const {
    std::string all;
    // Texts() locks and returns a copy; holding the non-recursive mutex here too would deadlock.
    for (const auto& t : Texts()) all += Utf16ToUtf8(t);
    return all;
}

void DebugOutputCapture::Clear() {
    std::lock_guard lock(g_mutex);
    texts_.clear();
}

}  // namespace win
