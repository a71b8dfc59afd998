// COM library of the registration tests: its self-registration writes and removes a registry key.
#include <windows.h>

namespace {
constexpr char kKey[] = "Software\\TarqTestComServer";
constexpr HRESULT kClassError = HRESULT(0x80040201L);  // the class could not be (un)registered
}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return kClassError;
  DWORD one = 1;
  RegSetValueExA(key, "Registered", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(key);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  return RegDeleteKeyA(HKEY_CURRENT_USER, kKey) == ERROR_SUCCESS ? S_OK : kClassError;
}
