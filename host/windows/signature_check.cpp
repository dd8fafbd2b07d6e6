// The installer's check of the WebView2 runtime's bootstrapper, which it downloads and then
// runs with an administrator's rights: the file's Authenticode signature must be valid and
// chain to a root that this computer trusts, and the certificate that signed it must be issued
// to Microsoft. A valid signature alone is not enough, since anyone can have a certificate
// that a trusted root vouches for.
//
// Usage: signature_check FILE. The exit code is a Verdict; the one line written to standard
// output says why, for the installer's message.
#include <cstdio>
#include <cwchar>
#include <windows.h>
// <windows.h> first: the crypto headers need its types.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace {

enum Verdict : int {
    passes = 0,
    unsigned_file = 1,
    not_trusted = 2,
    other_signer = 3,
    not_checked = 4
};

// The subject organisation of the certificates that Microsoft signs its programs with. The
// certificate authority vouches for it, unlike a file's description or the common name, which
// the certificate's owner may choose.
constexpr wchar_t microsoft[] = L"Microsoft Corporation";

// One WinVerifyTrust verification of a file, whose findings (the signers and their chains)
// the system keeps until it is told to let go of them.
class Verification {
  public:
    explicit Verification(const wchar_t* path) {
        file_.cbStruct = sizeof file_;
        file_.pcwszFilePath = path;
        data_.cbStruct = sizeof data_;
        data_.dwUIChoice = WTD_UI_NONE;
        // A signing certificate that its authority has revoked must not pass. The installer
        // has just been online for the download, so the lists of revoked certificates are
        // usually within reach; where they are not, Windows' Authenticode policy decides.
        // Roots are trusted as installed and have no such list.
        data_.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        data_.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
        data_.dwUnionChoice = WTD_CHOICE_FILE;
        data_.pFile = &file_;
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        result_ = WinVerifyTrust(no_user(), &policy_, &data_);
    }

    ~Verification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(no_user(), &policy_, &data_);
    }

    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;

    LONG result() const { return result_; }

    // The file's first signer as WinVerifyTrust found it, owned by the verification.
    const CRYPT_PROVIDER_SGNR* signer() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data_.hWVTStateData);
        return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

  private:
    // The installer runs silently too, so the check never asks anybody anything.
    static HWND no_user() { return static_cast<HWND>(INVALID_HANDLE_VALUE); }

    GUID policy_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO file_{};
    WINTRUST_DATA data_{};
    LONG result_;
};

// The basic chain policy over the chain that WinVerifyTrust built for the signer: it must end
// at a root that this computer trusts and have no certificate that is revoked, not yet or no
// longer valid, or not for this use. Windows' Authenticode policy includes all of that; this
// is asked again so that a verifier that is lenient about the root (as Wine's is) still
// refuses. A revocation list that could not be had is left to the Authenticode policy.
DWORD chain_error(const CRYPT_PROVIDER_SGNR& signer) {
    if (!signer.pChainContext)
        return static_cast<DWORD>(CERT_E_CHAINING);
    CERT_CHAIN_POLICY_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, signer.pChainContext, &parameters,
                                          &status))
        return GetLastError();
    return status.dwError;
}

bool issued_to_microsoft(PCCERT_CONTEXT certificate) {
    char oid[] = szOID_ORGANIZATION_NAME;
    // Longer than Microsoft's name, so that a longer one that merely starts with it is cut to
    // a name that does not match.
    wchar_t organisation[sizeof microsoft / sizeof microsoft[0] + 1] = L"";
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, organisation,
                       sizeof organisation / sizeof organisation[0]);
    return std::wcscmp(organisation, microsoft) == 0;
}

// Writes the reason for the verdict, with the system's error code when there is one.
Verdict say(Verdict verdict, const char* reason, DWORD error = ERROR_SUCCESS) {
    if (error != ERROR_SUCCESS)
        std::printf("%s (0x%08lX)\n", reason, static_cast<unsigned long>(error));
    else
        std::printf("%s\n", reason);
    return verdict;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return say(not_checked, "usage: signature_check FILE");
    const Verification verification(argv[1]);
    const auto result = static_cast<DWORD>(verification.result());
    if (verification.result() == TRUST_E_NOSIGNATURE)
        return say(unsigned_file, "it is not signed", result);
    if (verification.result() != ERROR_SUCCESS)
        return say(not_trusted, "its signature is not valid or not trusted", result);
    const CRYPT_PROVIDER_SGNR* signer = verification.signer();
    const CRYPT_PROVIDER_CERT* certificate =
        signer ? WTHelperGetProvCertFromChain(const_cast<CRYPT_PROVIDER_SGNR*>(signer), 0)
               : nullptr;
    if (!certificate || !certificate->pCert)
        return say(not_checked, "its signer could not be read");
    if (const DWORD error = chain_error(*signer))
        return say(not_trusted, "its signature is not valid or not trusted", error);
    if (!issued_to_microsoft(certificate->pCert))
        return say(other_signer, "it is signed by someone other than Microsoft");
    return say(passes, "it is signed by Microsoft");
}
