// The version of every shipped binary of this width, read back from its version
// resource as the Details page of the file's properties reads it, and printed by the
// two programs' --version; all of it must be the version this build was made with.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The version resource of one file; empty when the file has none.
class VersionResource {
public:
    explicit VersionResource(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return;
        data_.resize(size);
        if (!::GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) data_.clear();
    }

    bool Found() const { return !data_.empty(); }

    const VS_FIXEDFILEINFO* Fixed() const {
        UINT length = 0;
        return static_cast<const VS_FIXEDFILEINFO*>(Query("\\", length));
    }

    // A string of the first language the resource lists, as Windows picks it.
    std::string String(const std::string& name) const {
        UINT length = 0;
        const WORD* translation = static_cast<const WORD*>(Query("\\VarFileInfo\\Translation", length));
        if (translation == nullptr || length < 2 * sizeof(WORD)) return "(no translation)";
        char block[64];
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
        const char* text = static_cast<const char*>(Query(block + name, length));
        return text != nullptr ? std::string(text) : "(no " + name + ")";
    }

private:
    const void* Query(const std::string& subBlock, UINT& length) const {
        void* value = nullptr;
        if (!::VerQueryValueA(data_.data(), subBlock.c_str(), &value, &length)) return nullptr;
        return value;
    }

    std::vector<char> data_;
};

struct Binary {
    const char* builtFile;  // in the build tree
    const char* fileName;
    DWORD fileType;
};

const Binary kBinaries[] = {
    {"quivern.dll", "quivern.dll", VFT_DLL},
    {"varnosel.exe", "varnosel.exe", VFT_APP},
    {"tools\\quivern-host.exe", "quivern-host.exe", VFT_APP},
};

// "varnosel.exe" -> "varnosel"
std::string Stem(const std::string& fileName) { return fileName.substr(0, fileName.rfind('.')); }

// QUIVERN_VERSION "1.2.3" as the resource's two numbers (major.minor, patch.0).
void BuildVersion(DWORD& high, DWORD& low) {
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(QUIVERN_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << QUIVERN_VERSION;
    high = MAKELONG(minor, major);
    low = MAKELONG(0, patch);
}

}  // namespace

TEST(VersionTest, EveryBinaryCarriesTheBuildsVersion) {
    DWORD high = 0, low = 0;
    BuildVersion(high, low);
    for (const Binary& binary : kBinaries) {
        SCOPED_TRACE(binary.fileName);
        const VersionResource resource(BuiltFile(binary.builtFile));
        ASSERT_TRUE(resource.Found());
        const VS_FIXEDFILEINFO* fixed = resource.Fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ(fixed->dwFileType, binary.fileType);

        EXPECT_EQ(resource.String("FileVersion"), QUIVERN_VERSION);
        EXPECT_EQ(resource.String("ProductVersion"), QUIVERN_VERSION);
        EXPECT_EQ(resource.String("ProductName"), "quivern");
        EXPECT_EQ(resource.String("OriginalFilename"), binary.fileName);
        EXPECT_NE(resource.String("LegalCopyright").find("the quivern authors"), std::string::npos)
            << resource.String("LegalCopyright");
        // Each file says what it is, beginning with its own name.
        const std::string description = resource.String("FileDescription");
        EXPECT_EQ(description.rfind(Stem(binary.fileName) + ": ", 0), 0u) << description;
    }
}

TEST(VersionTest, ProgramsPrintTheBuildsVersion) {
    const Binary* programs[] = {&kBinaries[1], &kBinaries[2]};
    for (const Binary* program : programs) {
        const std::string name = Stem(program->fileName);
        const RunResult run = RunProgram("\"" + BuiltFile(program->builtFile) + "\" --version");
        ASSERT_TRUE(run.started) << name;
        EXPECT_EQ(run.exitCode, 0u) << name;
        EXPECT_EQ(run.out, name + " " QUIVERN_VERSION "\r\n");
        EXPECT_EQ(run.err, "") << name;
    }
}
