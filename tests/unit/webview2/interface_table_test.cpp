// The declared engine interfaces against the published ABI: every interface's identifier and
// number of vtable slots, and the slot of each method the shell calls or implements. A slot is
// read from a pointer to the virtual member function, which in the Itanium C++ ABI (GCC and
// Clang, MinGW's included) holds one more than the method's byte offset in the vtable.
#include "oriel/win32/webview2/webview2_download_interfaces.h"
#include "oriel/win32/webview2/webview2_interfaces.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace oriel::webview2 {
namespace {

template <class Method> std::size_t slot_of(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t words[2];
    std::memcpy(words, &method, sizeof words);
    return (words[0] - 1) / sizeof(void*);
}

std::string text_of(const IID& iid) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0],
                  iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5],
                  iid.Data4[6], iid.Data4[7]);
    return text;
}

struct Declared {
    std::string name;
    std::string iid;
    std::size_t slots;
};

struct Published {
    const char* name;
    const char* iid;
    std::size_t slots;
};

// The interface as declared: its identifier, and its slot count from the slot of its last
// method.
template <class Interface, class Method> Declared declared(const char* name, Method last) {
    return {name, text_of(Interface::iid), slot_of(last) + 1};
}

#define DECLARED(Interface, last) declared<Interface>(#Interface, &Interface::last)

const std::vector<Declared>& declarations() {
    static const std::vector<Declared> all = {
        DECLARED(ICoreWebView2Deferral, Complete),
        DECLARED(ICoreWebView2HttpHeadersCollectionIterator, MoveNext),
        DECLARED(ICoreWebView2HttpRequestHeaders, GetIterator),
        DECLARED(ICoreWebView2HttpResponseHeaders, GetIterator),
        DECLARED(ICoreWebView2WebResourceRequest, get_Headers),
        DECLARED(ICoreWebView2WebResourceResponse, put_ReasonPhrase),
        DECLARED(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled),
        DECLARED(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
        DECLARED(ICoreWebView2ContentLoadingEventArgs, get_NavigationId),
        DECLARED(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId),
        DECLARED(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind),
        DECLARED(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString),
        DECLARED(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures),
        DECLARED(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
        DECLARED(ICoreWebView2NavigationStartingEventHandler, Invoke),
        DECLARED(ICoreWebView2ContentLoadingEventHandler, Invoke),
        DECLARED(ICoreWebView2NavigationCompletedEventHandler, Invoke),
        DECLARED(ICoreWebView2ProcessFailedEventHandler, Invoke),
        DECLARED(ICoreWebView2WebMessageReceivedEventHandler, Invoke),
        DECLARED(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
        DECLARED(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
        DECLARED(ICoreWebView2WindowCloseRequestedEventHandler, Invoke),
        DECLARED(ICoreWebView2ScriptDialogOpeningEventArgs, GetDeferral),
        DECLARED(ICoreWebView2ScriptDialogOpeningEventHandler, Invoke),
        DECLARED(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
        DECLARED(ICoreWebView2ExecuteScriptCompletedHandler, Invoke),
        DECLARED(ICoreWebView2, remove_WindowCloseRequested),
        DECLARED(ICoreWebView2Controller, get_CoreWebView2),
        DECLARED(ICoreWebView2Controller2, put_DefaultBackgroundColor),
        DECLARED(ICoreWebView2Controller3, put_BoundsMode),
        DECLARED(ICoreWebView2Controller4, put_AllowExternalDrop),
        DECLARED(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds),
        DECLARED(ICoreWebView2NavigationStartingEventArgs3, get_NavigationKind),
        DECLARED(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled),
        DECLARED(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke),
        DECLARED(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
        DECLARED(ICoreWebView2Environment, remove_NewBrowserVersionAvailable),
        DECLARED(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount),
        DECLARED(ICoreWebView2CustomSchemeRegistration, put_HasAuthorityComponent),
        DECLARED(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations),
        DECLARED(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
        DECLARED(ICoreWebView2_2, get_Environment),
        DECLARED(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping),
        DECLARED(ICoreWebView2_4, remove_DownloadStarting),
        DECLARED(ICoreWebView2DownloadStartingEventArgs, GetDeferral),
        DECLARED(ICoreWebView2DownloadStartingEventHandler, Invoke),
        DECLARED(ICoreWebView2DownloadOperation, get_CanResume),
        DECLARED(ICoreWebView2StateChangedEventHandler, Invoke),
        DECLARED(ICoreWebView2BytesReceivedChangedEventHandler, Invoke),
    };
    return all;
}

// The published interfaces: identifier and slots, IUnknown's three included.
constexpr Published published[] = {
    {"ICoreWebView2Deferral", "c10e7f7b-b585-46f0-a623-8befbf3e4ee0", 4},
    {"ICoreWebView2HttpHeadersCollectionIterator", "0702fc30-f43b-47bb-ab52-a42cb552ad9f", 6},
    {"ICoreWebView2HttpRequestHeaders", "e86cac0e-5523-465c-b536-8fb9fc8c8c60", 9},
    {"ICoreWebView2HttpResponseHeaders", "03c5ff5a-9b45-4a88-881c-89a9f328619c", 8},
    {"ICoreWebView2WebResourceRequest", "97055cd4-512c-4264-8b5f-e3f446cea6a5", 10},
    {"ICoreWebView2WebResourceResponse", "aafcc94f-fa27-48fd-97df-830ef75aaec9", 10},
    {"ICoreWebView2Settings", "e562e4f0-d7fa-43ac-8d71-c05150499f00", 21},
    {"ICoreWebView2NavigationStartingEventArgs", "5b495469-e119-438a-9b18-7604f25f2e49", 10},
    {"ICoreWebView2ContentLoadingEventArgs", "0c8a1275-9b6b-4901-87ad-70df25bafa6e", 5},
    {"ICoreWebView2NavigationCompletedEventArgs", "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1", 6},
    {"ICoreWebView2ProcessFailedEventArgs", "8155a9a4-1474-4a86-8cae-151b0fa6b8ca", 4},
    {"ICoreWebView2WebMessageReceivedEventArgs", "0f99a40c-e962-4207-9e92-e3d542eff849", 6},
    {"ICoreWebView2NewWindowRequestedEventArgs", "34acb11c-fc37-4418-9132-f9c21d1eafb9", 11},
    {"ICoreWebView2WebResourceRequestedEventArgs", "453e667f-12c7-49d4-be6d-ddbe7956f57a", 8},
    {"ICoreWebView2NavigationStartingEventHandler", "9adbe429-f36d-432b-9ddc-f8881fbd76e3", 4},
    {"ICoreWebView2ContentLoadingEventHandler", "364471e7-f2be-4910-bdba-d72077d51c4b", 4},
    {"ICoreWebView2NavigationCompletedEventHandler", "d33a35bf-1c49-4f98-93ab-006e0533fe1c", 4},
    {"ICoreWebView2ProcessFailedEventHandler", "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1", 4},
    {"ICoreWebView2WebMessageReceivedEventHandler", "57213f19-00e6-49fa-8e07-898ea01ecbd2", 4},
    {"ICoreWebView2NewWindowRequestedEventHandler", "d4c185fe-c81c-4989-97af-2d3fa7ab5651", 4},
    {"ICoreWebView2WebResourceRequestedEventHandler", "ab00b74c-15f1-4646-80e8-e76341d25d71", 4},
    {"ICoreWebView2WindowCloseRequestedEventHandler", "5c19e9e0-092f-486b-affa-ca8231913039", 4},
    {"ICoreWebView2ScriptDialogOpeningEventArgs", "7390bb70-abe0-4843-9529-f143b31b03d6", 11},
    {"ICoreWebView2ScriptDialogOpeningEventHandler", "ef381bf9-afa8-4e37-91c4-8ac48524bdfb", 4},
    {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
     "b99369f3-9b11-47b5-bc6f-8e7895fcea17", 4},
    {"ICoreWebView2ExecuteScriptCompletedHandler", "49511172-cc67-4bca-9923-137112f4c4cc", 4},
    {"ICoreWebView2", "76eceacb-0462-4d94-ac83-423a6793775e", 61},
    {"ICoreWebView2Controller", "4d00c0d1-9434-4eb6-8078-8697a560334f", 26},
    {"ICoreWebView2Controller2", "c979903e-d4ca-4228-92eb-47ee3fa96eab", 28},
    {"ICoreWebView2Controller3", "f9614724-5d2b-41dc-aef7-73d62b51543b", 36},
    {"ICoreWebView2Controller4", "97d418d5-a426-4e49-a151-e1a10f327d9e", 38},
    // ICoreWebView2's 61, the 62 of versions 2 to 21, and version 22's two.
    {"ICoreWebView2_22", "db75dfc7-a857-4632-a398-6969dde26c0a", 125},
    {"ICoreWebView2NavigationStartingEventArgs3", "ddffe494-4942-4bd2-ab73-35b8ff40e19f", 13},
    {"ICoreWebView2AcceleratorKeyPressedEventArgs", "9f760f8a-fb79-42be-9990-7b56900fa9c7", 9},
    {"ICoreWebView2AcceleratorKeyPressedEventHandler", "b29c7e28-fa79-41a8-8e44-65811c76dcb2", 4},
    {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
     "6c4819f3-c9b7-4260-8127-c9f5bde7f68c", 4},
    {"ICoreWebView2Environment", "b96d755e-0319-4e92-a296-23436f46a1fc", 8},
    {"ICoreWebView2EnvironmentOptions", "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5", 11},
    {"ICoreWebView2CustomSchemeRegistration", "d60ac92c-37a6-4b26-a39e-95cfe59047bb", 10},
    {"ICoreWebView2EnvironmentOptions4", "ac52d13f-0d38-475a-9dca-876580d6793e", 5},
    {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
     "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d", 4},
    {"ICoreWebView2_2", "9e8f0cf8-e670-4b5e-b2bc-73e061e3184c", 68},
    {"ICoreWebView2_3", "a0d6df20-3b92-416d-aa0c-437a9c727857", 73},
    {"ICoreWebView2_4", "20d02d59-6df2-42dc-bd06-f98a694b1302", 77},
    {"ICoreWebView2DownloadStartingEventArgs", "e99bbe21-43e9-4544-a732-282764eafa60", 11},
    {"ICoreWebView2DownloadStartingEventHandler", "efedc989-c396-41ca-83f7-07f845a55724", 4},
    {"ICoreWebView2DownloadOperation", "3d6b6cf2-afe1-44c7-a995-c65117714336", 22},
    {"ICoreWebView2StateChangedEventHandler", "81336594-7ede-4ba9-bf71-acf0a95b58dd", 4},
    {"ICoreWebView2BytesReceivedChangedEventHandler", "828e8ab6-d94c-4264-9cef-5217170d6251", 4},
};

TEST(WebView2Interfaces, identifiers_and_slot_counts_are_the_published_ones) {
    ASSERT_EQ(declarations().size(), std::size(published));
    for (const Published& expected : published) {
        SCOPED_TRACE(expected.name);
        const auto found =
            std::find_if(declarations().begin(), declarations().end(),
                         [&](const Declared& declared) { return declared.name == expected.name; });
        ASSERT_NE(found, declarations().end());
        EXPECT_EQ(found->iid, expected.iid);
        EXPECT_EQ(found->slots, expected.slots);
    }
}

// The published slot of every method the shell calls on the engine's objects.
struct MethodSlot {
    const char* method;
    std::size_t declared;
    std::size_t published;
};

#define SLOT(Interface, method, published)                                                         \
    MethodSlot {                                                                                   \
#Interface "::" #method, slot_of(&Interface::method), published                            \
    }

TEST(WebView2Interfaces, methods_sit_in_their_published_slots) {
    const MethodSlot slots[] = {
        SLOT(ICoreWebView2, get_Settings, 3),
        SLOT(ICoreWebView2, get_Source, 4),
        SLOT(ICoreWebView2, Navigate, 5),
        SLOT(ICoreWebView2, add_NavigationStarting, 7),
        SLOT(ICoreWebView2, add_ContentLoading, 9),
        SLOT(ICoreWebView2, add_NavigationCompleted, 15),
        SLOT(ICoreWebView2, add_ProcessFailed, 25),
        SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
        SLOT(ICoreWebView2, ExecuteScript, 29),
        SLOT(ICoreWebView2, Reload, 31),
        SLOT(ICoreWebView2, PostWebMessageAsJson, 32),
        SLOT(ICoreWebView2, add_WebMessageReceived, 34),
        SLOT(ICoreWebView2, add_NewWindowRequested, 44),
        SLOT(ICoreWebView2, add_WebResourceRequested, 55),
        SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
        SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
        SLOT(ICoreWebView2, add_WindowCloseRequested, 59),
        SLOT(ICoreWebView2, add_ScriptDialogOpening, 21),
        SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled, 8),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Kind, 4),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, Accept, 6),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, GetDeferral, 10),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess, 3),
        SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        SLOT(ICoreWebView2Controller, put_Bounds, 6),
        SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19),
        SLOT(ICoreWebView2Controller, Close, 24),
        SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
        SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23),
        SLOT(ICoreWebView2Controller3, put_RasterizationScale, 29),
        SLOT(ICoreWebView2Controller4, put_AllowExternalDrop, 37),
        SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),
        SLOT(ICoreWebView2NavigationStartingEventArgs3, get_NavigationKind, 12),
        SLOT(ICoreWebView2, get_CanGoBack, 38),
        SLOT(ICoreWebView2, GoBack, 40),
        SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled, 11),
        SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled, 6),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
        SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed, 16),
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
        SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
        SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventKind, 3),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_VirtualKey, 4),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, get_KeyEventLParam, 5),
        SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs, put_Handled, 8),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4),
        SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus, 4),
        SLOT(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations, 4),
        SLOT(ICoreWebView2CustomSchemeRegistration, put_TreatAsSecure, 5),
        SLOT(ICoreWebView2CustomSchemeRegistration, SetAllowedOrigins, 7),
        SLOT(ICoreWebView2_4, add_DownloadStarting, 75),
        SLOT(ICoreWebView2_4, remove_DownloadStarting, 76),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation, 3),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel, 5),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath, 6),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath, 7),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled, 9),
        SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral, 10),
        SLOT(ICoreWebView2DownloadOperation, add_BytesReceivedChanged, 3),
        SLOT(ICoreWebView2DownloadOperation, add_StateChanged, 7),
        SLOT(ICoreWebView2DownloadOperation, remove_StateChanged, 8),
        SLOT(ICoreWebView2DownloadOperation, get_BytesReceived, 13),
        SLOT(ICoreWebView2DownloadOperation, get_ResultFilePath, 15),
        SLOT(ICoreWebView2DownloadOperation, get_State, 16),
        SLOT(ICoreWebView2DownloadOperation, get_InterruptReason, 17),
        SLOT(ICoreWebView2DownloadOperation, Cancel, 18),
    };
    for (const MethodSlot& slot : slots)
        EXPECT_EQ(slot.declared, slot.published) << slot.method;
}

TEST(WebView2Interfaces, plain_structures_have_the_published_layout) {
    EXPECT_EQ(sizeof(Color), 4u);
    EXPECT_EQ(sizeof(EventToken), 8u);
    EXPECT_EQ(sizeof(WebResourceContext), 4u);
    EXPECT_EQ(sizeof(ProcessFailedKind), 4u);
    EXPECT_EQ(sizeof(WebResourceRequestSourceKinds), 4u);
    EXPECT_EQ(sizeof(NavigationKind), 4u);
    EXPECT_EQ(sizeof(BoundsMode), 4u);
    EXPECT_EQ(sizeof(DownloadState), 4u);
    EXPECT_EQ(sizeof(DownloadInterruptReason), 4u);
}

} // namespace
} // namespace oriel::webview2
