/*
 * Checks how class install parameters are stored, read back and refused on a device information
 * set. The fixture opens the machine's network devices and keeps two elements; Get and Set wrap
 * the calls and turn their outcome into an error code, 0 for success. The tests store structures
 * that differ in their page count, then read them back to see which write took effect and where.
 * Sizes matter twice over: the header states its own size, while the call states the size of the
 * whole buffer.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/setupapi.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace win;

// Builds a request that claims the given number of pages. The count is stored as given, even past
// the array's end, so that a refusal can be tested: AddPages(21) claims 21 pages but fills just
// the 20 slots there are.
SP_ADDPROPERTYPAGE_DATA AddPages(DWORD pages) {
    SP_ADDPROPERTYPAGE_DATA data{};
    data.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    data.ClassInstallHeader.InstallFunction = DIF_ADDPROPERTYPAGE_ADVANCED;
    data.NumDynamicPages = pages;
    // The handles are made-up distinct values, 0x1000, 0x1001 and so on, meant for comparison and
    // not for use as pages.
    for (DWORD i = 0; i < pages && i < MAX_INSTALLWIZARD_DYNAPAGES; ++i)
        data.DynamicPages[i] = reinterpret_cast<HPROPSHEETPAGE>(static_cast<std::uintptr_t>(0x1000 + i));
    return data;
}

// A set of the machine's network devices and its first two elements.
class ClassInstallParams : public zvtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        set_ = SetupDiGetClassDevsW(&GUID_DEVCLASS_NET, nullptr, nullptr, DIGCF_PRESENT);
        ASSERT_NE(set_, INVALID_HANDLE_VALUE);
        for (DWORD i = 0; i < 2; ++i) {
            // The size has to be filled in before the call, which uses it to recognise the
            // structure.
            element_[i].cbSize = sizeof(SP_DEVINFO_DATA);
            ASSERT_TRUE(SetupDiEnumDeviceInfo(set_, i, &element_[i]));
        }
    }
    void TearDown() override {
        SetupDiDestroyDeviceInfoList(set_);
        MachineTest::TearDown();
    }

    // Reads into a whole add-pages structure; returns the last error (0 on success).
    DWORD Get(SP_DEVINFO_DATA* data, SP_ADDPROPERTYPAGE_DATA& out, DWORD headerSize = sizeof(SP_CLASSINSTALL_HEADER),
              DWORD size = sizeof(SP_ADDPROPERTYPAGE_DATA), DWORD* required = nullptr) {
        out = {};
        // Set after the clearing above, which would otherwise wipe it; tests pass a wrong size
        // here to provoke a refusal.
        out.ClassInstallHeader.cbSize = headerSize;
        SetLastError(0);
        return SetupDiGetClassInstallParamsW(set_, data, &out.ClassInstallHeader, size, required) ? 0 : GetLastError();
    }
    // Takes the structure by value, so a test can pass a temporary although the call wants a
    // pointer to its header. Returns the last error, or 0 on success.
    DWORD Set(SP_DEVINFO_DATA* data, SP_ADDPROPERTYPAGE_DATA in, DWORD size = sizeof(SP_ADDPROPERTYPAGE_DATA)) {
        SetLastError(0);
        return SetupDiSetClassInstallParamsW(set_, data, &in.ClassInstallHeader, size) ? 0 : GetLastError();
    }

    HDEVINFO set_ = nullptr;
    SP_DEVINFO_DATA element_[2]{};
};

TEST_F(ClassInstallParams, ReadRules) {
    SP_ADDPROPERTYPAGE_DATA out;
    EXPECT_EQ(Get(&element_[0], out), ERROR_NO_CLASSINSTALL_PARAMS);
    ASSERT_EQ(Set(&element_[0], AddPages(2)), 0u);

    // The header must give its own size; the size of the whole structure is refused, and so is 0.
    EXPECT_EQ(Get(&element_[0], out, sizeof(SP_ADDPROPERTYPAGE_DATA)), ERROR_INVALID_USER_BUFFER);
    EXPECT_EQ(Get(&element_[0], out, 0), ERROR_INVALID_USER_BUFFER);

    DWORD required = 0;
    // The buffer has room for the header alone. The call fails but still reports the size it
    // needs.
    EXPECT_EQ(Get(&element_[0], out, sizeof(SP_CLASSINSTALL_HEADER), sizeof(SP_CLASSINSTALL_HEADER), &required),
              ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, sizeof(SP_ADDPROPERTYPAGE_DATA));
    EXPECT_EQ(Get(&element_[0], out, sizeof(SP_CLASSINSTALL_HEADER), sizeof(SP_ADDPROPERTYPAGE_DATA) - 1),
              ERROR_INSUFFICIENT_BUFFER);
    required = 0;
    SetLastError(0);
    // A null buffer of size 0 is a plain size query: it fails in the same way and fills in the
    // required size.
    EXPECT_FALSE(SetupDiGetClassInstallParamsW(set_, &element_[0], nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, sizeof(SP_ADDPROPERTYPAGE_DATA));

    ASSERT_EQ(Get(&element_[0], out), 0u);
    SP_ADDPROPERTYPAGE_DATA expected = AddPages(2);
    // Compares every byte, so the page handles and the zeroed unused slots must come back too, not
    // just the count.
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
}

TEST_F(ClassInstallParams, WriteRules) {
    struct Row {
        const char* quirk;
        SP_ADDPROPERTYPAGE_DATA data;
        DWORD size;
        DWORD error;
    };
    auto badHeader = AddPages(1);
    badHeader.ClassInstallHeader.cbSize = sizeof(SP_ADDPROPERTYPAGE_DATA);
    const Row rows[] = {
        {"header size is the structure's", badHeader, sizeof(SP_ADDPROPERTYPAGE_DATA), ERROR_INVALID_USER_BUFFER},
        {"one byte short", AddPages(1), sizeof(SP_ADDPROPERTYPAGE_DATA) - 1, ERROR_INVALID_PARAMETER},
        {"larger than the structure", AddPages(1), sizeof(SP_ADDPROPERTYPAGE_DATA) + 8, ERROR_INVALID_PARAMETER},
        {"only the header", AddPages(1), sizeof(SP_CLASSINSTALL_HEADER), ERROR_INVALID_PARAMETER},
        {"more than 20 pages", AddPages(21), sizeof(SP_ADDPROPERTYPAGE_DATA), ERROR_INVALID_PARAMETER},
        {"exactly 20 pages", AddPages(20), sizeof(SP_ADDPROPERTYPAGE_DATA), 0},
        {"no pages", AddPages(0), sizeof(SP_ADDPROPERTYPAGE_DATA), 0},
    };
    // The buffer handed over may be larger than the structure itself.
    struct alignas(SP_ADDPROPERTYPAGE_DATA) Padded {
        // Gives the row that passes 8 bytes too many real memory behind the structure, so the
        // stated size stays inside the buffer.
        SP_ADDPROPERTYPAGE_DATA data;
        BYTE extra[8];
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Each row starts from 3 stored pages, a count that no row uses, so a kept value and a
        // newly written one can be told apart.
        ASSERT_EQ(Set(&element_[0], AddPages(3)), 0u);
        // Read after the write of 3 pages, so the row's own write is the one step that can raise
        // it.
        int writes = SetupDiClassInstallParamsWriteCount(set_, &element_[0]);
        Padded buffer{row.data, {}};
        SetLastError(0);
        BOOL ok = SetupDiSetClassInstallParamsW(set_, &element_[0], &buffer.data.ClassInstallHeader, row.size);
        EXPECT_EQ(ok ? 0u : GetLastError(), row.error);

        // A refused write keeps what was stored.
        SP_ADDPROPERTYPAGE_DATA out;
        ASSERT_EQ(Get(&element_[0], out), 0u);
        // With 21 pages the write is refused and 3 is read back; with 20 it succeeds and 20 is
        // read back. Zero pages is also a valid write: it reads back as 0 pages, not as nothing
        // stored.
        EXPECT_EQ(out.NumDynamicPages, row.error == 0 ? row.data.NumDynamicPages : 3u);
        EXPECT_EQ(SetupDiClassInstallParamsWriteCount(set_, &element_[0]), writes + (row.error == 0 ? 1 : 0));
    }

    // Null parameters clear what is stored.
    ASSERT_TRUE(SetupDiSetClassInstallParamsW(set_, &element_[0], nullptr, 0));
    SP_ADDPROPERTYPAGE_DATA out;
    // Unlike a stored count of 0, cleared parameters make the read itself fail.
    EXPECT_EQ(Get(&element_[0], out), ERROR_NO_CLASSINSTALL_PARAMS);
}

TEST_F(ClassInstallParams, ElementsAndTheSetKeepTheirOwn) {
    ASSERT_EQ(Set(&element_[0], AddPages(1)), 0u);
    SP_ADDPROPERTYPAGE_DATA out;
    // A null element means the set's own parameters, which do not stand in for an element's and
    // are not filled from one.
    EXPECT_EQ(Get(nullptr, out), ERROR_NO_CLASSINSTALL_PARAMS);
    EXPECT_EQ(Get(&element_[1], out), ERROR_NO_CLASSINSTALL_PARAMS);

    ASSERT_EQ(Set(nullptr, AddPages(5)), 0u);
    // Three different counts, 1, 5 and 7, so a value stored in the wrong place shows in the reads
    // below.
    ASSERT_EQ(Set(&element_[1], AddPages(7)), 0u);
    ASSERT_EQ(Get(&element_[0], out), 0u);
    EXPECT_EQ(out.NumDynamicPages, 1u);
    ASSERT_EQ(Get(nullptr, out), 0u);
    EXPECT_EQ(out.NumDynamicPages, 5u);
    ASSERT_EQ(Get(&element_[1], out), 0u);
    EXPECT_EQ(out.NumDynamicPages, 7u);
    // Writes are counted per owner: three were made in all, but this element and the set report
    // one apiece.
    EXPECT_EQ(SetupDiClassInstallParamsWriteCount(set_, &element_[0]), 1);
    EXPECT_EQ(SetupDiClassInstallParamsWriteCount(set_, nullptr), 1);

    // An element of another set is refused.
    HDEVINFO other = SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_NET, nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetupDiGetClassInstallParamsW(other, &element_[0], &out.ClassInstallHeader, sizeof out, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetupDiDestroyDeviceInfoList(other);
}

}  // namespace
