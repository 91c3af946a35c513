/*
 * Builds a self-signed certificate and its private key in memory with OpenSSL and returns both as
 * PEM text. The fields and extensions are filled in first and the signature comes last, because it
 * covers them. OpenSSL objects sit in owning pointers, so a failed check, which throws, still
 * frees them.
 */
#include "platform/test_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace vesk::platform::testing {
namespace {

// Turns an OpenSSL free function into a deleter type without state.
template <auto Free>
struct Freeing {
    template <typename T>
    void operator()(T* pointer) const noexcept {
        Free(pointer);
    }
};

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

std::string pemOf(const std::unique_ptr<BIO, Freeing<BIO_free_all>>& bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO and has no terminating null, so it is copied by length.
    return std::string(data, static_cast<std::size_t>(length));
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Freeing<X509_EXTENSION_free>> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the pointer here still frees its own.
    require(extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

}  // namespace

TestCertificate TestCertificate::make(const std::string& names) {
    std::unique_ptr<EVP_PKEY, Freeing<EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    std::unique_ptr<X509, Freeing<X509_free>> certificate(X509_new());
    require(certificate != nullptr, "certificate");
    // Versions count from zero: 2 means version 3, which extensions require.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starts an hour back, to tolerate small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                               -1, 0);
    // Copies the name, so the subject must be complete by now.
    X509_set_issuer_name(certificate.get(), subject);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(certificate.get(), NID_subject_alt_name, names.c_str());
    // Returns the signature's size, or 0 on failure.
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");

    std::unique_ptr<BIO, Freeing<BIO_free_all>> certificateBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, Freeing<BIO_free_all>> keyBio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(certificateBio.get(), certificate.get()) == 1, "certificate text");
    // Without a cipher the key is written unencrypted.
    require(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "key text");
    return {pemOf(certificateBio), pemOf(keyBio)};
}

}  // namespace vesk::platform::testing
