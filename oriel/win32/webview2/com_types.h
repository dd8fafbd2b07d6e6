#pragma once

// The COM basics that the web engine's interfaces are declared with. A Windows build takes them
// from the system headers; any other build (where only the interface table test uses them) gets
// stand-ins of the same layout, so that the declarations compile and their vtables can be
// measured on the build machine too.
#if defined(_WIN32)
#include <objidl.h>
#include <windows.h>
#else
#include <cstdint>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using INT = int;
using BOOL = int;
using BYTE = std::uint8_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using PCWSTR = const wchar_t*;
struct HWND__;
using HWND = HWND__*;
struct RECT {
    std::int32_t left, top, right, bottom;
};
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
#define STDMETHODCALLTYPE
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    ~IUnknown() = default;
};
struct IStream;
#endif
