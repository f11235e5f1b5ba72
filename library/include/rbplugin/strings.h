// Host strings from raw bytes, C texts, UTF-16 and UTF-32 texts and four-character codes; strings
// brought into an encoding cheaply; the lowest encoding a string's bytes allow.
// Every string returned is locked once for the caller; handles and texts passed in are borrowed.
#pragma once

#include <rbplugin/contract.h>

// The length bytes at data, labelled encoding; nil for null data or a length of 0.
RB_EXPORT REALstringStruct* REALBuildUnicodeString(const void* data, unsigned long length, unsigned long encoding);
// The four bytes of code, most significant first; labelled ASCII, or MacRoman when a byte is 0x80 or above.
RB_EXPORT REALstringStruct* REALBuildOSTypeString(unsigned long code);
// A NUL-terminated text, at most maxLength bytes of it (no limit when maxLength is 0 or less).
RB_EXPORT REALstringStruct* CString2RBmax(const char* text, unsigned long encoding, long maxLength);
// A NUL-terminated text of 16-bit units, labelled UTF-16.
RB_EXPORT REALstringStruct* UnicodeCString2RB(const unsigned short* text);
// A NUL-terminated text of wchar_t units (4 bytes), labelled UTF-32.
RB_EXPORT REALstringStruct* UnicodeCString2RB(const wchar_t* text);
// The string in encoding: the same handle, locked once more, when its bytes already serve.
RB_EXPORT REALstringStruct* REALConvertStringFast(REALstringStruct* string, unsigned long encoding);
// ASCII when the string's bytes allow it, else the string's own encoding; calls no host entry.
RB_EXPORT unsigned long REALGetLowestStringEncoding(REALstringStruct* string);
// The four-character code spelled by the string's first four bytes in MacRoman, spaces after.
RB_EXPORT unsigned long REALstringToOSType(REALstringStruct* string);
