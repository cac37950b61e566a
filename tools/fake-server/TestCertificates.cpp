/*
 * make() creates two key pairs, then a CA certificate signed with its own key, then a server
 * certificate signed with the CA's key. Both go through makeCertificate(), which fills in the
 * fields, adds the extensions and signs last. The CA has to come first, because the server
 * certificate takes its issuer name, key identifier and signature from it. writeCaFile() needs a
 * successful make() and gives clients the certificate to trust, without its private key.
 */
#include "TestCertificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace {

// Two days are 172800 seconds, counted from the moment the certificate is made.
constexpr long kValidSeconds = 2 * 24 * 3600;

std::string lastOpenSslError(const char* step) {
    char text[256] = {0};
    ERR_error_string_n(ERR_get_error(), text, sizeof(text));
    return std::string(step) + ": " + text;
}

// The context gives the extension code both certificates: "hash" is computed from the subject's
// public key, and "keyid" is copied from the issuer's key identifier. The key must therefore be
// set before this is called. X509_add_ext() stores a copy, so the extension is freed here whether
// or not it was added.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A number of up to 120 bits takes at most 15 bytes, within the 20 that X.509 allows for a serial.
// BN_free() accepts null, so a failed BN_new() needs no case of its own.
bool randomSerial(X509* certificate) {
    BIGNUM* number = BN_new();
    bool done = number && BN_rand(number, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    return done;
}

// A certificate for the key with the common name; signed by the issuer's key, or by its own key when
// the issuer is null (the CA).
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                      const char* const (*extensions)[2], size_t extensionCount) {
    X509* certificate = X509_new();
    if (!certificate) return nullptr;
    X509_NAME* name = X509_get_subject_name(certificate);
    // Version 2 means X.509 v3, as the field counts from zero, and extensions need v3. The start
    // lies an hour back, so a client whose clock is a little behind still accepts the certificate.
    // The name is edited in place inside the certificate and needs no setting afterwards.
    bool ok = X509_set_version(certificate, 2) == 1 && randomSerial(certificate) &&
              X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(certificate), kValidSeconds) != nullptr &&
              X509_set_pubkey(certificate, key) == 1 &&
              X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>("Kodara tests"), -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name) == 1;
    for (size_t i = 0; ok && i < extensionCount; ++i) {
        ok = addExtension(certificate, issuer ? issuer : certificate, OBJ_txt2nid(extensions[i][0]), extensions[i][1]);
    }
    // The signature covers all the fields above, so nothing may change after it. X509_sign()
    // returns the signature's size, hence the test for more than zero.
    if (ok) ok = X509_sign(certificate, issuer ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

}  // namespace

// The free functions accept null, so this also clears up after a make() that stopped halfway.
TestCertificates::~TestCertificates() {
    X509_free(_caCertificate);
    X509_free(_serverCertificate);
    EVP_PKEY_free(_caKey);
    EVP_PKEY_free(_serverKey);
}

bool TestCertificates::make() {
    _caKey = EVP_EC_gen("P-256");
    _serverKey = EVP_EC_gen("P-256");
    if (!_caKey || !_serverKey) {
        _error = lastOpenSslError("key generation");
        return false;
    }
    // With pathlen:0 the CA may sign end certificates but no further CA.
    static const char* const caExtensions[][2] = {{"basicConstraints", "critical,CA:TRUE,pathlen:0"},
                                                  {"keyUsage", "critical,keyCertSign,cRLSign"},
                                                  {"subjectKeyIdentifier", "hash"}};
    _caCertificate = makeCertificate(_caKey, "Kodara fake server CA", nullptr, nullptr, caExtensions, 3);
    if (!_caCertificate) {
        _error = lastOpenSslError("CA certificate");
        return false;
    }
    // Clients check the host against subjectAltName, so both the name and the address must be
    // listed for either form of URL to work.
    static const char* const serverExtensions[][2] = {{"basicConstraints", "critical,CA:FALSE"},
                                                      {"keyUsage", "critical,digitalSignature"},
                                                      {"extendedKeyUsage", "serverAuth"},
                                                      {"subjectAltName", "DNS:localhost,IP:127.0.0.1"},
                                                      {"subjectKeyIdentifier", "hash"},
                                                      {"authorityKeyIdentifier", "keyid:always"}};
    _serverCertificate = makeCertificate(_serverKey, "localhost", _caCertificate, _caKey, serverExtensions, 6);
    if (!_serverCertificate) {
        _error = lastOpenSslError("server certificate");
        return false;
    }
    return true;
}

bool TestCertificates::writeCaFile(const std::string& path) const {
    if (!_caCertificate) return false;
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return false;
    bool ok = PEM_write_X509(file, _caCertificate) == 1;
    ok = std::fflush(file) == 0 && ok;
    // The call stands left of "&& ok" so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}
