// TestCertificates: a throwaway certificate authority and a server certificate it signed for
// "localhost" and 127.0.0.1, made in memory when the fake server starts (P-256 keys, valid for two
// days). The CA certificate is what a client is told to trust; nothing of it outlives the run except
// the PEM file writeCaFile writes. Owned by main; the keys are freed with the object.
#pragma once
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

class TestCertificates {
public:
    TestCertificates() = default;
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Makes both key pairs and certificates; false (with the reason in error()) when OpenSSL fails.
    bool make();
    // The CA certificate as PEM, written through a temporary file beside the target and renamed over it.
    bool writeCaFile(const std::string& path) const;

    X509* serverCertificate() const { return _serverCertificate; }
    EVP_PKEY* serverKey() const { return _serverKey; }
    const std::string& error() const { return _error; }

private:
    X509* _caCertificate = nullptr;
    EVP_PKEY* _caKey = nullptr;
    X509* _serverCertificate = nullptr;
    EVP_PKEY* _serverKey = nullptr;
    std::string _error;
};
