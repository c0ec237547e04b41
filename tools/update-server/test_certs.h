#pragma once
// A throw-away certificate authority and a server certificate it signs, for HTTPS
// tests. Nothing here is meant to protect anything.
#include <string>
#include <vector>

namespace upd {

struct TestCertFiles {
    std::string caCert;      // PEM: the CA a client may be told to trust
    std::string serverCert;  // PEM: the server's certificate, signed by the CA
    std::string serverKey;   // PEM: its private key
};

// Writes ca.pem, server.pem and server-key.pem into `dir`. `altNames` are the
// server's subject alternative names ("IP:127.0.0.1", "DNS:localhost"). 1 or 0.
int MakeTestCertificates(const std::string& dir, const std::vector<std::string>& altNames, TestCertFiles* out);

}  // namespace upd
