// Which language the user is told things in.
#pragma once

enum class Language { Japanese, English };

// Japanese when the user's interface language is Japanese and the texts can be shown in
// the system's code page (932); English otherwise.
Language UserLanguage();
