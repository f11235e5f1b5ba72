// Every symbol the plug-in exports, as the host and plug-in authors link against it.
#pragma once

// Lists the expected exports as the demangler spells them: C++ functions with their parameter
// types, C functions and data by bare name. The export test turns this list and the built file's
// defined symbols into sets and wants no difference either way, so adding, dropping or retyping an
// export needs the same change here. Each overload has its own entry, and spelling counts: "char
// const*" matches, "const char*" would not. Order is free, and a repeated entry would go
// unnoticed. Another test uses the list to show that no relocation names one of these symbols.
inline const char* const kExpectedExports[] = {
    // Entry point, start-up and data.
    "REALPluginMain", "PluginEntry", "gResolver", "rbversion_rbversion", "GraphicsClass",
    "HCallResolver(char const*)", "degreesToRadian(double)",
    // Registration.
    "REALRegisterClass(REALclassDefinition*)",
    "REALRegisterClassExtension(REALclassDefinition*)",
    "REALRegisterMethod(REALmethodDefinition*)",
    "REALRegisterModule(REALmoduleDefinition*)",
    "REALRegisterControl(REALcontrol*)",
    "REALRegisterBackgroundTask(void (*)(void*), unsigned long, void*)",
    "REALUnregisterBackgroundTask(long)",
    // Lifetime.
    "REALLockObject(REALobjectStruct*)", "REALUnlockObject(REALobjectStruct*)",
    "REALLockString(REALstringStruct*)", "REALUnlockString(REALstringStruct*)",
    // Properties.
    "REALGetPropValue(REALobjectStruct*, char const*, long*)",
    "REALGetPropValue(REALobjectStruct*, char const*, unsigned long*)",
    "REALGetPropValue(REALobjectStruct*, char const*, long long*)",
    "REALGetPropValue(REALobjectStruct*, char const*, unsigned long long*)",
    "REALGetPropValue(REALobjectStruct*, char const*, unsigned char*)",
    "REALGetPropValue(REALobjectStruct*, char const*, float*)",
    "REALGetPropValue(REALobjectStruct*, char const*, double*)",
    "REALGetPropValue(REALobjectStruct*, char const*, REALstringStruct**)",
    "REALGetPropValue(REALobjectStruct*, char const*, REALobjectStruct**)",
    "REALSetPropValue(REALobjectStruct*, char const*, long)",
    "REALSetPropValue(REALobjectStruct*, char const*, unsigned long)",
    "REALSetPropValue(REALobjectStruct*, char const*, long long)",
    "REALSetPropValue(REALobjectStruct*, char const*, unsigned long long)",
    "REALSetPropValue(REALobjectStruct*, char const*, unsigned char)",
    "REALSetPropValue(REALobjectStruct*, char const*, double)",
    "REALSetPropValue(REALobjectStruct*, char const*, REALstringStruct*)",
    "REALSetPropValue(REALobjectStruct*, char const*, REALobjectStruct*)",
    // Strings, fonts, variants, classes, exceptions, host methods, run mode, services.
    "originalREALBuildString(char const*, int)",
    "REALConvertString(REALstringStruct*, unsigned long)",
    "REALSetStringEncoding(REALstringStruct*, unsigned long)",
    "REALGetFontEncoding(char const*)",
    "REALNewVariantString(REALstringStruct*)", "REALNewVariantInteger(long)",
    "REALNewVariantUInt32(unsigned long)", "REALNewVariantInt64(long long)",
    "REALNewVariantUInt64(unsigned long long)", "REALNewVariantSingle(float)",
    "REALNewVariantDouble(double)", "REALNewVariantBoolean(unsigned char)", "REALNewVariantColor(long)",
    "REALGetClassRef(char const*)", "REALnewInstance(REALclassRefStruct*)", "REALnewInstance(char const*)",
    "REALRaiseException(REALobjectStruct*)", "REALLoadFrameworkMethod(char const*)",
    "REALLoadObjectMethod(REALobjectStruct*, char const*)",
    "REALinRuntime()", "REALInDebugMode()", "REALYieldToRB()", "REALMessageBox(REALstringStruct*)",
    "REALpathFromFolderItem(REALfolderItemStruct*)",
    // Console flags and registration rounding.
    "FixConsoleFlags(REALmethodDefinition*)", "FixConsoleFlags(REALmethodDefinition*, long)",
    "FixConsoleFlags(REALclassDefinition*)",
    "MyREALRegisterClass(REALclassDefinition*)", "MyREALRegisterControl(REALcontrol*)",
    // Strings and encodings.
    "REALBuildUnicodeString(void const*, unsigned long, unsigned long)",
    "REALBuildOSTypeString(unsigned long)",
    "CString2RBmax(char const*, unsigned long, long)",
    "UnicodeCString2RB(unsigned short const*)", "UnicodeCString2RB(wchar_t const*)",
    "REALConvertStringFast(REALstringStruct*, unsigned long)",
    "REALGetLowestStringEncoding(REALstringStruct*)",
    "REALstringToOSType(REALstringStruct*)",
};
