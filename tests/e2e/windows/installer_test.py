"""The Windows installer: CPack's NSIS generator over the Windows build's install rules with the
project's own script. The installer is made from this build three times: as the product makes
it (unsigned, fetching Microsoft's bootstrapper), signed with a certificate made for the test
and time-stamped by a loopback time-stamp server, fetching the bootstrapper from a loopback
server, and fetching it from a loopback port where nothing listens, as an offline machine
would. It is opened with 7-Zip, and installed and uninstalled silently under Wine on prefixes
with and without the WebView2 runtime's registry value.

The bootstrapper that the installer fetches is a stand-in, signed for each case with
certificates made here; the prefixes trust the test's certificate authority as a root, as
Windows trusts the authority that vouches for Microsoft's certificates. Wine verifies the
signature's digest and builds the chain against the prefix's roots, but its verifier accepts a
chain to a root that is not trusted and never fetches revocation lists: the check's own call
of the chain policy is what refuses an untrusted root here, and revocation is tested only on
Windows."""

import glob
import hashlib
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import ClosedPort, RecordingServer, XServer  # noqa: E402
from wine_prefix import WINE, WinePrefix  # noqa: E402

BUILD_DIR = os.environ.get("PELMARIN_BUILD_DIR", "")
PROGRAM = os.environ.get("PELMARIN_PRODUCT_BIN", "")
STRIP = os.environ.get("PELMARIN_STRIP", "")
STANDIN_DLL = os.environ.get("PELMARIN_STANDIN_DLL", "")
STANDIN_BOOTSTRAPPER = os.environ.get("PELMARIN_STANDIN_BOOTSTRAPPER", "")
SIGNATURE_CHECK = os.environ.get("PELMARIN_SIGNATURE_CHECK", "")
TITLE = "Vornhale Pelmarin"
IDENTIFIER = "com.vornhale.pelmarin"
INSTALLER = "pelmarin-0.1.0-win64.exe"
MICROSOFT_BOOTSTRAPPER = "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
BOOTSTRAPPER_PATH = "/MicrosoftEdgeWebview2Setup.exe"
RUNTIME_CLIENT = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MACHINE_RUNTIME = "HKLM\\SOFTWARE\\WOW6432Node\\" + RUNTIME_CLIENT
USER_RUNTIME = "HKCU\\SOFTWARE\\" + RUNTIME_CLIENT
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE
INSTALL_FOLDER = os.path.join("drive_c", "Program Files", TITLE)
SHORTCUT = os.path.join("drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                        TITLE + ".lnk")
# The exit code of a silent install that put the program in place without the runtime.
EXIT_WITHOUT_RUNTIME = 3
# Where Windows keeps the certificates of the machine's trusted roots, one key per certificate
# named by its SHA-1 thumbprint.
TRUSTED_ROOTS = "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates"
MICROSOFT = "Microsoft Corporation"
# The signature check's verdicts, its exit codes.
PASSES, UNSIGNED, NOT_TRUSTED, OTHER_SIGNER = 0, 1, 2, 3
OWN = "http://oriel.localhost"


def run(*command, check=True, env=None, text=True):
    result = subprocess.run(command, capture_output=True, text=text, timeout=300, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"{command[0]} failed: {result.stdout}{result.stderr}")
    return result


def without_stamps(image):
    """A PE image with its header's time stamp and its optional header's checksum zeroed."""
    image = bytearray(image)
    header = int.from_bytes(image[0x3C:0x40], "little")
    image[header + 8:header + 12] = bytes(4)
    image[header + 24 + 64:header + 24 + 68] = bytes(4)
    return bytes(image)


def windows_path(path):
    """A Unix path as Wine's programs name it: the root of the Unix file system is drive Z."""
    return "Z:" + path.replace("/", "\\")


def make_installer(folder, **settings):
    """The installer that CPack makes from this build into `folder`, with the CPACK_PELMARIN_
    settings given; its path and CPack's output."""
    defines = [part for name, value in settings.items()
               for part in ("-D", f"CPACK_PELMARIN_{name}={value}")]
    result = run("cpack", "-G", "NSIS", "-B", folder, *defines,
                 "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"))
    return os.path.join(folder, INSTALLER), result.stdout + result.stderr


class Certificates:
    """Throwaway certificate authorities, code-signing certificates and a time-stamping one,
    made with openssl for this run. The prefixes trust `ca`, never `untrusted_ca`."""

    CODE_SIGNING = "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"

    def __init__(self, folder):
        self.folder = folder
        self.ca, ca_key = self.issue("ca", "")
        untrusted_ca = self.issue("untrusted-ca", "")
        self.signer, self.signer_key = self.issue("signer", self.CODE_SIGNING, (self.ca, ca_key))
        self.tsa, self.tsa_key = self.issue("tsa", "keyUsage=critical,digitalSignature\n"
                                                   "extendedKeyUsage=critical,timeStamping\n",
                                            (self.ca, ca_key))
        # What signing is given: the certificate followed by the chain up to its authority.
        self.chain = self.chain_of("signer", self.signer, self.ca)
        # Signers of the stand-in bootstrapper, name to (chain, key). The common name is
        # Microsoft's throughout, so that only the organisation tells them apart.
        self.bootstrapper_signers = {}
        for name, organisation, issuer in [
                ("microsoft", MICROSOFT, (self.ca, ca_key)),
                ("other organisation", "Vornhale", (self.ca, ca_key)),
                ("organisation longer than microsoft's", MICROSOFT + " Ltd", (self.ca, ca_key)),
                ("microsoft by an untrusted root", MICROSOFT, untrusted_ca)]:
            file_name = name.replace(" ", "-").replace("'", "")
            subject = f"/C=US/O={organisation}/CN={MICROSOFT}"
            certificate, key = self.issue(file_name, self.CODE_SIGNING, issuer, subject)
            self.bootstrapper_signers[name] = (self.chain_of(file_name, certificate, issuer[0]),
                                               key)

    def chain_of(self, name, *certificates):
        chain = os.path.join(self.folder, name + ".chain.pem")
        with open(chain, "w") as out:
            for part in certificates:
                with open(part) as file:
                    out.write(file.read())
        return chain

    def issue(self, name, extensions, issuer=None, subject=None):
        """A certificate and its key; self-signed as an authority without an issuer."""
        key = os.path.join(self.folder, name + ".key")
        certificate = os.path.join(self.folder, name + ".pem")
        extension_file = os.path.join(self.folder, name + ".ext")
        with open(extension_file, "w") as file:
            file.write(extensions)
        subject = subject or f"/CN=Pelmarin test {name}"
        if issuer is None:
            run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                "-out", certificate, "-days", "2", "-subj", subject,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        else:
            request = os.path.join(self.folder, name + ".csr")
            run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                "-subj", subject)
            run("openssl", "x509", "-req", "-in", request, "-CA", issuer[0], "-CAkey", issuer[1],
                "-set_serial", str(len(os.listdir(self.folder))), "-out", certificate,
                "-days", "2", "-extfile", extension_file)
        return certificate, key


class TimeStampServer:
    """A loopback RFC 3161 time-stamp server: openssl answers each query with the test
    authority's time-stamping certificate. Counts the time stamps it gave."""

    CONFIG = """[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {serial}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
"""

    def __init__(self, certificates, folder):
        self.given = 0
        config = os.path.join(folder, "tsa.cnf")
        serial = os.path.join(folder, "tsa.serial")
        with open(serial, "w") as file:
            file.write("01\n")
        with open(config, "w") as file:
            file.write(self.CONFIG.format(serial=serial))
        outer = self
        lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with lock, tempfile.NamedTemporaryFile(dir=folder) as file:
                    file.write(query)
                    file.flush()
                    reply = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", config, "-queryfile", file.name,
                         "-signer", certificates.tsa, "-inkey", certificates.tsa_key,
                         "-chain", certificates.ca], capture_output=True).stdout
                    outer.given += 1 if reply else 0
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def setUpModule():
    global WORK, CERTIFICATES, TIME_STAMPS, BOOTSTRAPPER_SERVER, PRODUCT, PRODUCT_OUTPUT
    global LOOPBACK, OFFLINE, BOOTSTRAPPERS, TRUSTING_TEMPLATE
    WORK = tempfile.mkdtemp(prefix="pelmarin-installer-")
    unittest.addModuleCleanup(shutil.rmtree, WORK, ignore_errors=True)
    keys = os.path.join(WORK, "keys")
    os.mkdir(keys)
    CERTIFICATES = Certificates(keys)
    TIME_STAMPS = TimeStampServer(CERTIFICATES, keys)
    unittest.addModuleCleanup(TIME_STAMPS.close)
    BOOTSTRAPPER_SERVER = RecordingServer()
    unittest.addModuleCleanup(BOOTSTRAPPER_SERVER.close)
    offline = ClosedPort()
    unittest.addModuleCleanup(offline.close)

    BOOTSTRAPPERS = sign_bootstrappers(os.path.join(WORK, "bootstrappers"))
    TRUSTING_TEMPLATE = trusting_template()
    unittest.addModuleCleanup(TRUSTING_TEMPLATE.close)

    PRODUCT, PRODUCT_OUTPUT = make_installer(os.path.join(WORK, "product"))
    LOOPBACK, _ = make_installer(
        os.path.join(WORK, "loopback"),
        WEBVIEW2_BOOTSTRAPPER=BOOTSTRAPPER_SERVER.origin + BOOTSTRAPPER_PATH,
        SIGN_CERT=CERTIFICATES.chain, SIGN_KEY=CERTIFICATES.signer_key,
        SIGN_TIMESTAMP_URL=TIME_STAMPS.origin)
    OFFLINE, _ = make_installer(os.path.join(WORK, "offline"),
                                WEBVIEW2_BOOTSTRAPPER=offline.origin + BOOTSTRAPPER_PATH)


def sign_bootstrappers(folder):
    """The stand-in bootstrapper as each test case has it, name to path: unsigned, signed by
    each of the test's bootstrapper signers, and signed by Microsoft's test certificate and
    then changed by one byte."""
    os.mkdir(folder)
    paths = {"unsigned": STANDIN_BOOTSTRAPPER}
    for name, (chain, key) in CERTIFICATES.bootstrapper_signers.items():
        paths[name] = os.path.join(folder, name.replace(" ", "-").replace("'", "") + ".exe")
        run("osslsigncode", "sign", "-certs", chain, "-key", key, "-h", "sha256",
            "-in", STANDIN_BOOTSTRAPPER, "-out", paths[name])
    paths["microsoft, changed after signing"] = os.path.join(folder, "changed.exe")
    with open(paths["microsoft"], "rb") as file:
        image = bytearray(file.read())
    # A byte of the code, which the signature's digest covers.
    image[0x1000] ^= 1
    with open(paths["microsoft, changed after signing"], "wb") as file:
        file.write(image)
    return paths


def trusting_template():
    """A copy of the run's prefix that trusts the test's certificate authority as a root: its
    certificate under the machine's roots in the registry, as a serialized certificate store
    element (property 32, the encoded certificate, then its length and the DER bytes)."""
    template = WinePrefix()
    der = run("openssl", "x509", "-in", CERTIFICATES.ca, "-outform", "DER", text=False).stdout
    blob = struct.pack("<III", 32, 1, len(der)) + der
    key = TRUSTED_ROOTS + "\\" + hashlib.sha1(der).hexdigest().upper()
    environment = {**os.environ, "WINEPREFIX": template.path, "WINEDEBUG": "-all", "DISPLAY": ""}
    run(WINE, "reg", "add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", blob.hex(), "/f",
        env=environment)
    # The registry is on disk once the prefix's server has ended.
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=environment, timeout=120)
    return template


def verify_signature(path):
    """osslsigncode's verdict on the file's signature and time stamp, by the test authority."""
    return run("osslsigncode", "verify", "-CAfile", CERTIFICATES.ca, "-TSA-CAfile",
               CERTIFICATES.ca, "-in", path, check=False)


def unpack(installer, folder):
    run("7z", "x", "-y", "-o" + folder, installer)
    return folder


class InstallerBuildTest(unittest.TestCase):
    def test_installer_is_a_64_bit_windows_program(self):
        # 32-bit Windows does not start a 64-bit program at all: the installer's refusal there.
        with open(PRODUCT, "rb") as file:
            image = file.read(4096)
        self.assertEqual(image[:2], b"MZ")
        header = int.from_bytes(image[0x3C:0x40], "little")
        self.assertEqual(image[header:header + 4], b"PE\0\0")
        self.assertEqual(int.from_bytes(image[header + 4:header + 6], "little"), 0x8664)
        self.assertEqual(int.from_bytes(image[header + 24:header + 26], "little"), 0x20B)

    def test_installer_carries_the_program_its_marker_and_an_uninstaller(self):
        out = unpack(PRODUCT, os.path.join(WORK, "unpacked-product"))
        self.assertLessEqual({"pelmarin.exe", "bundle-type", "Uninstall.exe"}, set(os.listdir(out)))
        stripped = os.path.join(WORK, "stripped.exe")
        run(STRIP, "-o", stripped, PROGRAM)
        with open(os.path.join(out, "pelmarin.exe"), "rb") as unpacked:
            with open(stripped, "rb") as built:
                self.assertEqual(without_stamps(unpacked.read()), without_stamps(built.read()))
        with open(os.path.join(out, "bundle-type"), "rb") as marker:
            self.assertEqual(marker.read(), b"nsis\n")

    def test_wizard_has_no_licence_or_components_page_and_offers_to_run_the_program(self):
        [script] = glob.glob(os.path.join(WORK, "product", "_CPack_Packages", "*", "NSIS",
                                          "project.nsi"))
        with open(script, encoding="utf-8") as file:
            lines = [line.strip() for line in file]
        pages = [line.split()[1] for line in lines if line.startswith("!insertmacro MUI_PAGE_")]
        self.assertEqual(pages, ["MUI_PAGE_WELCOME", "MUI_PAGE_DIRECTORY", "MUI_PAGE_INSTFILES",
                                 "MUI_PAGE_FINISH"])
        self.assertIn('!define MUI_FINISHPAGE_RUN_TEXT "Run ${TITLE}"', lines)
        self.assertIn(f'!define TITLE "{TITLE}"', lines)
        # The product fetches the runtime's bootstrapper from Microsoft's address.
        self.assertIn(f'!define WEBVIEW2_BOOTSTRAPPER "{MICROSOFT_BOOTSTRAPPER}"', lines)

    def test_without_a_certificate_the_build_says_the_files_are_unsigned(self):
        self.assertIn("the program, its uninstaller and the installer are unsigned",
                      " ".join(PRODUCT_OUTPUT.split()))
        self.assertNotEqual(verify_signature(PRODUCT).returncode, 0)

    def test_with_a_certificate_installer_program_and_uninstaller_are_signed_and_stamped(self):
        out = unpack(LOOPBACK, os.path.join(WORK, "unpacked-signed"))
        packed = [os.path.join(out, name) for name in ("pelmarin.exe", "Uninstall.exe")]
        for path in [LOOPBACK] + packed:
            with self.subTest(os.path.basename(path)):
                result = verify_signature(path)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertIn("Timestamp Server Signature verification: ok", result.stdout)
        self.assertEqual(TIME_STAMPS.given, 3)


class WineInstallTestCase(unittest.TestCase):
    """A Wine prefix of this test's own, where the installer is run as an administrator's
    deployment tool runs it: silently, waiting for it to end."""

    def setUp(self):
        self.new_prefix()

    def new_prefix(self, bootstrapper="microsoft"):
        """A prefix of its own for the next install, which trusts the test's root, with the
        bootstrapper signed as named served and nothing asked of the server yet."""
        self.prefix = WinePrefix(TRUSTING_TEMPLATE.path)
        self.addCleanup(self.prefix.close)
        self.home = tempfile.mkdtemp(prefix="pelmarin-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.bootstrapper_log = os.path.join(self.home, "bootstrapper.json")
        BOOTSTRAPPER_SERVER.requests_so_far()
        with open(BOOTSTRAPPERS[bootstrapper], "rb") as file:
            BOOTSTRAPPER_SERVER.page(BOOTSTRAPPER_PATH, file.read(), "application/octet-stream")

    def environment(self, display="", extra=None):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home,
                "WINEPREFIX": self.prefix.path, "WINEDEBUG": "-all", "DISPLAY": display,
                # Wine would otherwise copy the Start-menu entry into the Unix desktop's menus.
                "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
                "PELMARIN_TEST_BOOTSTRAPPER_LOG": windows_path(self.bootstrapper_log),
                **(extra or {})}

    def wine(self, *args, display="", env=None, check=True):
        return run(WINE, *args, env=self.environment(display, env), check=check)

    def settle(self):
        """Waits until every program in the prefix has ended: the uninstaller runs from a copy
        of itself, which it starts and does not wait for."""
        subprocess.run(["/usr/lib/wine/wineserver", "-w"], env=self.environment(), timeout=120)

    def install(self, installer, env=None):
        return self.wine(installer, "/S", env=env, check=False).returncode

    def uninstall(self, *options):
        self.wine(os.path.join("C:\\Program Files", TITLE, "Uninstall.exe"), "/S", *options)
        self.settle()

    def set_runtime(self, key, version):
        self.wine("reg", "add", key, "/v", "pv", "/d", version, "/f")

    def registry_values(self, key):
        """The values under `key`, name to text as reg shows them; None when there is no key."""
        result = self.wine("reg", "query", key, check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def path(self, *parts):
        return os.path.join(self.prefix.path, *parts)

    def installed_files(self):
        folder = self.path(INSTALL_FOLDER)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else None

    def bootstrapper_arguments(self):
        if not os.path.exists(self.bootstrapper_log):
            return None
        with open(self.bootstrapper_log) as file:
            return json.load(file)["arguments"]

    def user_folder(self, *parts):
        [user] = [u for u in glob.glob(self.path("drive_c", "users", "*"))
                  if os.path.basename(u) != "Public"]
        return os.path.join(user, *parts)

    def snapshot(self):
        """The prefix's files and its registry's software keys. The folders for temporary files
        are left out: the uninstaller's copy of itself leaves its empty folder there, which
        Windows clears at the next start."""
        files = set()
        root = self.path("drive_c")
        for folder, subfolders, names in os.walk(root):
            relative = os.path.relpath(folder, root)
            subfolders[:] = [s for s in subfolders if s.lower() != "temp"]
            files.update(os.path.join(relative, name) for name in subfolders + names)
        registry = {}
        for hive in ("HKLM", "HKCU"):
            export = os.path.join(self.home, hive + ".reg")
            self.wine("reg", "export", hive + "\\Software", export, "/y")
            with open(export, encoding="utf-16") as file:
                registry[hive] = file.read().splitlines()
        return files, registry


class InstallTest(WineInstallTestCase):
    def test_with_the_runtime_everything_is_in_place_and_the_uninstaller_leaves_nothing(self):
        self.set_runtime(MACHINE_RUNTIME, "120.0.2210.91")
        before = self.snapshot()

        self.assertEqual(self.install(LOOPBACK), 0)
        self.assertEqual(self.installed_files(), ["Uninstall.exe", "bundle-type", "pelmarin.exe"])
        with open(self.path(INSTALL_FOLDER, "bundle-type"), "rb") as marker:
            self.assertEqual(marker.read(), b"nsis\n")
        for name in ("pelmarin.exe", "Uninstall.exe"):
            with self.subTest(f"{name} signed once installed"):
                result = verify_signature(self.path(INSTALL_FOLDER, name))
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertTrue(os.path.isfile(self.path(SHORTCUT)))
        folder = f"C:\\Program Files\\{TITLE}"
        entry = self.registry_values(UNINSTALL_KEY)
        size = sum(os.path.getsize(self.path(INSTALL_FOLDER, name))
                   for name in self.installed_files())
        self.assertEqual(int(entry.pop("EstimatedSize"), 16), size // 1024)
        self.assertEqual(entry, {
            "DisplayName": TITLE, "DisplayVersion": "0.1.0", "Publisher": "vornhale",
            "DisplayIcon": f"{folder}\\pelmarin.exe,0", "InstallLocation": folder,
            "UninstallString": f'"{folder}\\Uninstall.exe"',
            "QuietUninstallString": f'"{folder}\\Uninstall.exe" /S',
            "NoModify": "0x1", "NoRepair": "0x1"})
        # Present, so nothing was fetched.
        self.assertEqual(BOOTSTRAPPER_SERVER.requests_so_far(), [])
        self.assertIsNone(self.bootstrapper_arguments())

        self.start_from_the_start_menu()

        data = self.make_user_data()
        self.uninstall()
        # The user's own data stays; everything else is as it was before the install.
        self.assertEqual([os.path.isfile(path) for path in data], [True] * len(data))
        for path in data:
            shutil.rmtree(os.path.dirname(os.path.dirname(path)))
        after = self.snapshot()
        self.assertEqual(sorted(after[0] - before[0]), [])
        self.assertEqual(sorted(before[0] - after[0]), [])
        self.assertEqual(after[1], before[1])

    def test_the_uninstaller_removes_the_users_data_when_asked(self):
        self.set_runtime(MACHINE_RUNTIME, "120.0.2210.91")
        self.assertEqual(self.install(LOOPBACK), 0)
        data = self.make_user_data()
        self.uninstall("/REMOVEDATA")
        self.assertEqual([os.path.exists(os.path.dirname(path)) for path in data],
                         [False] * len(data))
        self.assertIsNone(self.installed_files())
        self.assertIsNone(self.registry_values(UNINSTALL_KEY))

    def test_installing_again_replaces_the_earlier_install(self):
        self.set_runtime(MACHINE_RUNTIME, "120.0.2210.91")
        self.assertEqual(self.install(LOOPBACK), 0)
        first = self.snapshot()
        self.assertEqual(self.install(LOOPBACK), 0)
        self.assertEqual(self.snapshot(), first)
        self.uninstall()
        self.assertIsNone(self.installed_files())
        self.assertFalse(os.path.exists(self.path(SHORTCUT)))

    def make_user_data(self):
        """Settings and web-view data of the user, where the program and its engine keep them;
        their paths."""
        paths = [self.user_folder("AppData", "Roaming", IDENTIFIER, "settings", "app.json"),
                 self.user_folder("AppData", "Local", IDENTIFIER, "EBWebView", "Local State")]
        for path in paths:
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as file:
                file.write("{}")
        return paths

    def start_from_the_start_menu(self):
        """Starts the installed program through its Start-menu entry, with the stand-in for the
        runtime put beside it, and asks it through the page bridge how it was installed."""
        loader = self.path(INSTALL_FOLDER, "WebView2Loader.dll")
        shutil.copy(STANDIN_DLL, loader)
        log = os.path.join(self.home, "standin.log")
        actions = [{"call": {"command": "plugin:app|bundle_type", "args": {}}, "id": 0,
                    "source": OWN + "/index.html"},
                   {"wait_posted": 1}, {"close_request": True}]
        xserver = XServer()
        self.addCleanup(xserver.close)
        self.wine("start", "/wait", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"
                  + TITLE + ".lnk", display=xserver.name,
                  env={"PELMARIN_STANDIN_LOG": windows_path(log),
                       "STARTUP_URL": "http://127.0.0.1:9/",
                       "PELMARIN_STANDIN_ACTIONS": json.dumps(actions)})
        self.settle()
        with open(log, encoding="utf-8") as file:
            events = [json.loads(line) for line in file if line.strip()]
        answers = [e["message"] for e in events if e["event"] == "posted"]
        self.assertEqual([a["body"] for a in answers if a.get("id") == 1], ['"nsis"'])
        os.remove(loader)


class RuntimeCheckTest(WineInstallTestCase):
    def test_the_bootstrapper_is_fetched_and_run_only_when_the_runtime_is_missing(self):
        rows = [
            # (name, {key: version} before the install, whether the runtime counts as there)
            ("installed per machine", {MACHINE_RUNTIME: "120.0.2210.91"}, True),
            ("installed per user", {USER_RUNTIME: "120.0.2210.91"}, True),
            ("per machine 0.0.0.0, per user installed",
             {MACHINE_RUNTIME: "0.0.0.0", USER_RUNTIME: "120.0.2210.91"}, True),
            ("missing", {}, False),
            ("empty version", {MACHINE_RUNTIME: ""}, False),
            ("version 0.0.0.0 per machine and per user",
             {MACHINE_RUNTIME: "0.0.0.0", USER_RUNTIME: "0.0.0.0"}, False),
        ]
        for index, (name, versions, present) in enumerate(rows):
            with self.subTest(name):
                if index:
                    self.new_prefix()
                for key, version in versions.items():
                    self.set_runtime(key, version)

                self.assertEqual(self.install(LOOPBACK), 0)
                self.assertEqual(self.installed_files(),
                                 ["Uninstall.exe", "bundle-type", "pelmarin.exe"])
                if present:
                    self.assertEqual(BOOTSTRAPPER_SERVER.requests_so_far(), [])
                    self.assertIsNone(self.bootstrapper_arguments())
                else:
                    self.assertEqual(BOOTSTRAPPER_SERVER.requests_so_far(), [BOOTSTRAPPER_PATH])
                    self.assertEqual(self.bootstrapper_arguments(), ["/silent", "/install"])
                    self.assertEqual(self.registry_values(MACHINE_RUNTIME),
                                     {"pv": "120.0.2210.91"})

    def test_a_runtime_that_cannot_be_had_is_reported(self):
        rows = [
            # (name, installer, bootstrapper served (None: not found), the bootstrapper's
            #  environment, whether it was fetched, whether it ran)
            ("offline", lambda: OFFLINE, "microsoft", {}, False, False),
            ("bootstrapper not found", lambda: LOOPBACK, None, {}, False, False),
            ("bootstrapper fails", lambda: LOOPBACK, "microsoft",
             {"PELMARIN_TEST_BOOTSTRAPPER_EXIT": "1603"}, True, True),
            ("bootstrapper unsigned", lambda: LOOPBACK, "unsigned", {}, True, False),
            ("bootstrapper signed by another organisation", lambda: LOOPBACK,
             "other organisation", {}, True, False),
        ]
        for index, (name, installer, bootstrapper, environment, fetched, ran) in enumerate(rows):
            with self.subTest(name):
                if index:
                    self.new_prefix(bootstrapper or "microsoft")
                if bootstrapper is None:
                    del BOOTSTRAPPER_SERVER.pages[BOOTSTRAPPER_PATH]
                self.assertEqual(self.install(installer(), env=environment),
                                 EXIT_WITHOUT_RUNTIME)
                # The program is in place all the same, for a runtime installed later.
                self.assertEqual(self.installed_files(),
                                 ["Uninstall.exe", "bundle-type", "pelmarin.exe"])
                if fetched:
                    self.assertEqual(BOOTSTRAPPER_SERVER.requests_so_far(), [BOOTSTRAPPER_PATH])
                self.assertEqual(self.bootstrapper_arguments(),
                                 ["/silent", "/install"] if ran else None)
                self.assertIsNone(self.registry_values(MACHINE_RUNTIME))


class SignatureCheckTest(unittest.TestCase):
    """The installer's check of the bootstrapper, run by itself on the files that the
    installer could download."""

    def test_only_a_file_that_microsoft_signed_passes(self):
        rows = [
            # (name, file, whether the prefix trusts the test's root, verdict, reason)
            ("signed by microsoft", "microsoft", True, PASSES, "it is signed by Microsoft"),
            ("unsigned", "unsigned", True, UNSIGNED, "it is not signed (0x800B0100)"),
            # TRUST_E_BAD_DIGEST: the digest no longer matches the file.
            ("changed after signing", "microsoft, changed after signing", True, NOT_TRUSTED,
             "its signature is not valid or not trusted (0x80096010)"),
            # CERT_E_UNTRUSTEDROOT, from the root that the prefix does not trust.
            ("root not trusted", "microsoft by an untrusted root", True, NOT_TRUSTED,
             "its signature is not valid or not trusted (0x800B0109)"),
            ("root not trusted on this computer", "microsoft", False, NOT_TRUSTED,
             "its signature is not valid or not trusted (0x800B0109)"),
            ("another organisation", "other organisation", True, OTHER_SIGNER,
             "it is signed by someone other than Microsoft"),
            ("an organisation whose name starts with microsoft's",
             "organisation longer than microsoft's", True, OTHER_SIGNER,
             "it is signed by someone other than Microsoft"),
        ]
        prefixes = {True: WinePrefix(TRUSTING_TEMPLATE.path), False: WinePrefix()}
        for prefix in prefixes.values():
            self.addCleanup(prefix.close)
        for name, file, trusted, verdict, reason in rows:
            with self.subTest(name):
                self.assertEqual(self.check(prefixes[trusted], BOOTSTRAPPERS[file]),
                                 (verdict, reason))

    def check(self, prefix, path):
        """The check's verdict on `path` and the reason it gives. Its output goes to a file: the
        prefix's server, which the first program starts, would hold a pipe open until it ends,
        seconds after the program."""
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "WINEPREFIX": prefix.path, "WINEDEBUG": "-all", "DISPLAY": ""}
        with tempfile.TemporaryFile() as output:
            verdict = subprocess.run([WINE, SIGNATURE_CHECK, windows_path(path)], stdout=output,
                                     stderr=subprocess.DEVNULL, env=environment,
                                     timeout=120).returncode
            output.seek(0)
            return verdict, output.read().decode().strip()


if __name__ == "__main__":
    unittest.main()
