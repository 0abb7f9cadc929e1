/*
 * Settles the path picked in a file dialog in two steps: the default extension is added first, and
 * the overwrite question comes second. The order matters, because the question must name the file
 * that the save would really replace.
 */
#include "toolkit/file_choice.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace toolkit {

namespace {

bool Exists(const std::u16string& path) {
    // The overload with an error code keeps a failed lookup from throwing a filesystem exception.
    std::error_code error;
    // A dangling link is something that a save would replace, too.
    return std::filesystem::exists(std::filesystem::symlink_status(win::Utf16ToUtf8(path), error));
}

std::u16string_view FileNameOf(std::u16string_view path) {
    std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string DefaultExtensionOf(std::u16string_view defaultExtension) {
    while (!defaultExtension.empty() && (defaultExtension.front() == u'*' || defaultExtension.front() == u'.'))
        defaultExtension.remove_prefix(1);
    return std::u16string(defaultExtension);
}

std::u16string OverwriteQuestionText(std::u16string_view path) {
    return std::u16string(FileNameOf(path)) + u" already exists.\nDo you want to replace it?";
}

std::optional<std::u16string> FinishChosenPath(const FileRequest& request, std::u16string path, Interaction& asker) {
    std::u16string extension = DefaultExtensionOf(request.defaultExtension);
    std::u16string_view name = FileNameOf(path);
    // Only the last path part is searched, so "v1.2/plan" with "*.zvs" still becomes
    // "v1.2/plan.zvs". A dot anywhere in the name itself, as in "plan.old", leaves the path as
    // typed.
    if (!extension.empty() && !name.empty() && name.find(u'.') == std::u16string_view::npos) {
        std::u16string extended = path + u"." + extension;
        // `name` is a view into `path`, so it must not be read after this assignment.
        if (request.save || (!Exists(path) && Exists(extended))) path = std::move(extended);
    }
    if (request.save && request.overwritePrompt && Exists(path)) {
        MessageRequest question{request.owner, OverwriteQuestionText(path), u"Confirm Save As", MessageIcon::Warning,
                                MessageButtons::YesNo};
        if (asker.ShowMessage(question) != MessageAnswer::Yes) return std::nullopt;
    }
    return path;
}

}  // namespace toolkit
