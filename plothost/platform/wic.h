// The platform's imaging component (WIC) on Windows: one factory for the process and a
// holder that releases a COM interface, for the picture reader and the job tools alike.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <wincodec.h>

namespace platform {

// Releases a COM interface when it goes out of scope.
template <class T> struct Com {
    T* p = nullptr;
    ~Com() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Made once, COM started for the process first; null when WIC is missing.
inline IWICImagingFactory* wic_factory() {
    static IWICImagingFactory* f = [] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IWICImagingFactory* made = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, reinterpret_cast<void**>(&made));
        return made;
    }();
    return f;
}

}  // namespace platform
#endif
