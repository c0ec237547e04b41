/*
 * Makes two P-256 keys and two certificates, and writes them as PEM files. The CA is finished
 * first, because the server certificate takes its issuer name and key identifier from it and is
 * signed with its key. Extensions go in before X509_sign, as the signature covers them.
 */
#include "tools/update-server/test_certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace upd {

namespace {

// `issuer` is the certificate itself for a self-signed one. The context lets "hash" and "keyid"
// find the keys they refer to. X509_add_ext stores a copy, so the extension is freed here either
// way.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

X509* NewCertificate(EVP_PKEY* key, const char* commonName, long serial) {
    X509* cert = X509_new();
    if (!cert) return nullptr;
    // X.509 counts versions from zero, so 2 means version 3, which extensions need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, which leaves room for a clock that runs behind, until two days from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char*)commonName, -1, -1, 0);
    return cert;
}

bool WriteCert(const std::string& path, X509* cert) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = PEM_write_X509(f, cert) == 1;
    // The file is closed even when the write failed, and a failing fclose counts too, since
    // buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

bool WriteKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // No cipher is given, so the key is stored unencrypted and can be loaded without a password.
    bool ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return fclose(f) == 0 && ok;
}

}  // namespace

int MakeTestCertificates(const std::string& dir, const std::vector<std::string>& altNames, TestCertFiles* out) {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* ca = caKey ? NewCertificate(caKey, "Tollivane Test CA", 1) : nullptr;
    X509* server = serverKey ? NewCertificate(serverKey, "127.0.0.1", 2) : nullptr;
    bool ok = ca && server;
    if (ok) {
        X509_set_issuer_name(ca, X509_get_subject_name(ca));
        ok = AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExtension(ca, ca, NID_subject_key_identifier, "hash") && X509_sign(ca, caKey, EVP_sha256()) > 0;
    }
    if (ok) {
        std::string alt;
        for (const std::string& n : altNames) alt += (alt.empty() ? "" : ",") + n;
        X509_set_issuer_name(server, X509_get_subject_name(ca));
        ok = AddExtension(server, ca, NID_basic_constraints, "CA:FALSE") &&
             AddExtension(server, ca, NID_ext_key_usage, "serverAuth") &&
             AddExtension(server, ca, NID_authority_key_identifier, "keyid") &&
             (alt.empty() || AddExtension(server, ca, NID_subject_alt_name, alt)) &&
             X509_sign(server, caKey, EVP_sha256()) > 0;
    }
    if (ok) {
        out->caCert = dir + "/ca.pem";
        out->serverCert = dir + "/server.pem";
        out->serverKey = dir + "/server-key.pem";
        ok = WriteCert(out->caCert, ca) && WriteCert(out->serverCert, server) && WriteKey(out->serverKey, serverKey);
    }
    // The OpenSSL free functions accept null, so a run that failed halfway comes through here as
    // well.
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    return ok ? 1 : 0;
}

}  // namespace upd
