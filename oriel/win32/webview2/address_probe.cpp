#include "oriel/win32/webview2/address_probe.h"

#include "oriel/core/utf16.h"

#include <memory>
#include <string>
#include <windows.h>
#include <winhttp.h>

namespace oriel::webview2 {

namespace {

struct CloseInternet {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, CloseInternet>;

// Each step waits this long at most: a probe stands for one try of a schedule that goes on.
constexpr int step_timeout_ms = 5000;

std::optional<ProbeFailure> failure_of(DWORD error) {
    switch (error) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return ProbeFailure{LoadProblem::refused, "The connection to the server was refused."};
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return ProbeFailure{LoadProblem::name_not_resolved, "The server's name is not known."};
    case ERROR_WINHTTP_TIMEOUT:
        return ProbeFailure{LoadProblem::timed_out, "The server did not take the connection."};
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return ProbeFailure{LoadProblem::reset, "The connection to the server was reset."};
    default:
        // Anything else (a certificate the engine may judge otherwise, a proxy's answer, an
        // address of another kind) is for the real load to meet and name.
        return std::nullopt;
    }
}

} // namespace

std::optional<ProbeFailure> probe_address(const std::string& address) {
    const std::u16string wide = utf16::from_utf8(address);
    const auto* url = reinterpret_cast<const wchar_t*>(wide.c_str());
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url, 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
        return std::nullopt;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty())
        path = L"/";

    // The system's proxy settings, as the engine's own requests take them.
    InternetHandle session(WinHttpOpen(L"Pelmarin", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        return std::nullopt;
    WinHttpSetTimeouts(session.get(), step_timeout_ms, step_timeout_ms, step_timeout_ms,
                       step_timeout_ms);
    InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection)
        return failure_of(GetLastError());
    InternetHandle request(
        WinHttpOpenRequest(connection.get(), L"HEAD", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                           parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (!request)
        return failure_of(GetLastError());
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return failure_of(GetLastError());
    return std::nullopt;
}

} // namespace oriel::webview2
