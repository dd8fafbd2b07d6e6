#pragma once

#include "oriel/win32/webview2/webview2_interfaces.h"

// The engine's download interfaces, from the same published definitions as the rest: the web
// view's fourth interface, which has the DownloadStarting event (a runtime without it has no
// such event, and its downloads stay its own), the event's arguments and the download itself.
// The web view's second and third interfaces are declared only for the slots they take before
// the fourth's methods.
namespace oriel::webview2 {

enum class DownloadState : std::int32_t { in_progress = 0, interrupted = 1, completed = 2 };

enum class DownloadInterruptReason : std::int32_t {
    none = 0,
    network_failed = 12,
    user_canceled = 26,
};

struct ICoreWebView2DownloadOperation;

// The handler of a download's BytesReceivedChanged and StateChanged events; the events have no
// arguments of their own (the second parameter is always null).
struct ICoreWebView2BytesReceivedChangedEventHandler : ::IUnknown {
    static constexpr IID iid = {
        0x828e8ab6, 0xd94c, 0x4264, {0x9c, 0xef, 0x52, 0x17, 0x17, 0x0d, 0x62, 0x51}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender,
                                             IUnknown* args) = 0;

  protected:
    ~ICoreWebView2BytesReceivedChangedEventHandler() = default;
};

struct ICoreWebView2StateChangedEventHandler : ::IUnknown {
    static constexpr IID iid = {
        0x81336594, 0x7ede, 0x4ba9, {0xbf, 0x71, 0xac, 0xf0, 0xa9, 0x5b, 0x58, 0xdd}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender,
                                             IUnknown* args) = 0;

  protected:
    ~ICoreWebView2StateChangedEventHandler() = default;
};

struct ICoreWebView2DownloadOperation : ::IUnknown {
    static constexpr IID iid = {
        0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
    virtual HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(
        ICoreWebView2BytesReceivedChangedEventHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(IUnknown* handler,
                                                                  EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_StateChanged(ICoreWebView2StateChangedEventHandler* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* disposition) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(std::int64_t* total) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BytesReceived(std::int64_t* received) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* end) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(DownloadState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(DownloadInterruptReason* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* can_resume) = 0;

  protected:
    ~ICoreWebView2DownloadOperation() = default;
};

struct ICoreWebView2DownloadStartingEventArgs : ::IUnknown {
    static constexpr IID iid = {
        0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
    virtual HRESULT STDMETHODCALLTYPE
    get_DownloadOperation(ICoreWebView2DownloadOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;

  protected:
    ~ICoreWebView2DownloadStartingEventArgs() = default;
};

struct ICoreWebView2DownloadStartingEventHandler : ::IUnknown {
    static constexpr IID iid = {
        0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;

  protected:
    ~ICoreWebView2DownloadStartingEventHandler() = default;
};

} // namespace oriel::webview2
