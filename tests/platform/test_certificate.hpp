#pragma once

#include <string>

namespace vesk::platform::testing {

// A self-signed certificate, made with OpenSSL when the test runs, for the
// names given in OpenSSL's subject alternative name form; trusting it is
// trusting its own authority.
struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;

    [[nodiscard]] static TestCertificate make(const std::string& names = "DNS:localhost,IP:127.0.0.1");
};

}  // namespace vesk::platform::testing
