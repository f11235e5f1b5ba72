// Every symbol the plug-in exports, as the host and plug-in authors link against it.
#pragma once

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
};
