/*
 * Builds a self-signed P-256 certificate with OpenSSL and leaves it and its private key as two PEM
 * files in the given folder. The constructor does the whole job in one order: key, serial number,
 * validity, names, extensions, signature, files. The signature comes after the other fields
 * because it covers them. A step that fails its check throws out of the constructor.
 */
#include "support/testcertificate.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// One deleter for several OpenSSL types: unique_ptr calls the overload that fits its pointer.
struct Deleters {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: cannot ") + what);
    }
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, since it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Deleters> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, const_cast<char*>(value)));
    // X509_add_ext stores a copy, so the unique_ptr still frees its own; -1 appends at the end.
    require(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "add an extension");
}

void writePem(const QString& file, const std::function<int(BIO*)>& write) {
    std::unique_ptr<BIO, Deleters> bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "write PEM");
    char* data = nullptr;
    // The bytes stay the BIO's, so they must be saved before it is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    QFile out(file);
    require(out.open(QIODevice::WriteOnly) && out.write(data, size) == size, "save a PEM file");
}

}  // namespace

TestCertificate::TestCertificate(const QString& folder, const QString& stem, const QString& alternativeNames)
    : certificateFile_(QDir(folder).filePath(stem + QStringLiteral(".crt"))),
      keyFile_(QDir(folder).filePath(stem + QStringLiteral(".key"))) {
    std::unique_ptr<EVP_PKEY, Deleters> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    require(key != nullptr, "make a key");
    std::unique_ptr<X509, Deleters> certificate(X509_new());
    require(certificate != nullptr, "make a certificate");
    X509* c = certificate.get();
    unsigned char serial[8];
    require(RAND_bytes(serial, sizeof serial) == 1, "draw a serial number");
    // With the top bit clear the number fits eight bytes in DER: 0xff becomes 0x7f, where a
    // leading 0xff would need a zero byte before it.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c)), "set the serial number");
    BN_free(number);
    // X.509 counts versions from zero: 2 is v3, which extensions need.
    require(X509_set_version(c, 2) == 1, "set the version");
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(c);
    const QByteArray common = stem.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common.data()), -1, -1, 0);
    require(X509_set_issuer_name(c, name) == 1 && X509_set_pubkey(c, key.get()) == 1, "name the issuer");
    addExtension(c, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(c, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(c, NID_subject_alt_name, alternativeNames.toUtf8().constData());
    require(X509_sign(c, key.get(), EVP_sha256()) > 0, "sign");
    writePem(certificateFile_, [c](BIO* bio) { return PEM_write_bio_X509(bio, c); });
    // No cipher and no password: the key is written unencrypted.
    writePem(keyFile_, [&key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}
