/*
 * Asks the system at each call; a Japanese interface under code page 65001 gives English.
 */
#include "ui/user_language.h"

#include <windows.h>

Language UserLanguage() {
    const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
    return japanese && ::GetACP() == 932 ? Language::Japanese : Language::English;
}
