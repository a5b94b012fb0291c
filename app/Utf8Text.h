// Text between the library's UTF-8 strings and the window's strings.
#pragma once

#include <wx/string.h>

#include <string>

inline wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}

inline std::string ToUtf8(const wxString& text) {
    return std::string(text.utf8_str());
}
