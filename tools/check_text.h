// The words of `quivern-host check`, in Japanese and in English. A text names its
// arguments %1 to %9, since the two languages put them in different places.
#pragma once

#include <initializer_list>
#include <string>

enum class Language { Japanese, English };

// Japanese when the user's interface language is Japanese and the texts can be shown in
// the system's code page (932); English otherwise.
Language UserLanguage();

enum class Text {
    Heading,
    Bits32,
    Bits64,
    // The settings file.
    SettingsNone,
    SettingsMissing,
    SettingsRead,
    LineConfigDir,
    LineTempDir,
    LineDirMissing,
    QuotedBackslash,
    LineJobs,
    LineBatch,
    LineRankedOn,
    LineRankedOff,
    LineCountDefault,
    LineUnknown,
    LineReplaced,
    ConfigDirIs,
    ConfigDirFallback,
    ConfigDirFallbackMissing,
    TempDirIs,
    TempDirFallback,
    TempDirFallbackMissing,
    TempDirWarning,
    // The project configurations.
    ProjectsHeading,
    ProjectsNone,
    ProjectsUnlisted,
    ProjectValid,
    ProjectInvalid,
    // The file.
    FileHeading,
    FileMissing,
    FileInProject,
    FileFolderMissing,
    FileNoProject,
    FileParentListed,
    // ctags.
    CtagsFound,
    CtagsBesideHost,
    CtagsEditorFirst,
    CtagsNone,
    CtagsVersion,
    CtagsNoVersion,
    CtagsNotUniversal,
    CtagsTags,
    CtagsNoTags,
    CtagsSilent,
    CtagsFailed,
    // The data files.
    DataHeading,
    DataFile,
    DataNone,
    DataTotal,
    SizeBytes,
    SizeKilobytes,
    SizeMegabytes,
    // quivern.dll.
    DllHeading,
    DllMissing,
    DllWidth,
    DllLoads,
    DllOtherWidth,
    DllLoadFailed,
    DllNoExport,
    DllVersionDiffers,
    // The verdict, and what to do about each problem.
    ResultGood,
    ResultGoodNoFile,
    ResultProblems,
    ResultProblemsNoFile,
    FixFile,
    FixProject,
    FixCtagsMissing,
    FixCtagsFormat,
    FixCtagsVersion,
    FixDll,
    FixDllWidth,
};

// The text in the language, with %1, %2, ... replaced by the arguments in order.
std::string Say(Language language, Text text, std::initializer_list<std::string> arguments = {});
