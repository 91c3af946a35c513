#include "relay/websocket_wire.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <stdexcept>

namespace vesk::relay::testing {

namespace asio = boost::asio;

namespace {

// Data messages of a client stay far below this; a larger length means the
// stream is out of step.
constexpr std::uint64_t largestFrame = 64ULL * 1024 * 1024;

}  // namespace

WireSocket::WireSocket(Socket& socket) : socket_(socket) {
    // The stream only performs the handshake; it holds a reference and leaves
    // the socket open. The client sends nothing before the answer, so no
    // frame bytes are left in the stream's buffer.
    boost::beast::websocket::stream<Socket&> handshake(socket_);
    handshake.accept();
    // Acknowledgements are small writes each awaited by the other side.
    socket_.set_option(boost::asio::ip::tcp::no_delay(true));
}

WireMessage WireSocket::read() {
    WireMessage message{Opcode::continuation, {}};
    for (;;) {
        std::array<std::uint8_t, 2> head{};
        asio::read(socket_, asio::buffer(head));
        const bool final = (head[0] & 0x80U) != 0;
        const auto opcode = static_cast<Opcode>(head[0] & 0x0FU);
        const bool masked = (head[1] & 0x80U) != 0;
        std::uint64_t length = head[1] & 0x7FU;
        if (length == 126) {
            std::array<std::uint8_t, 2> extended{};
            asio::read(socket_, asio::buffer(extended));
            length = (std::uint64_t{extended[0]} << 8U) | extended[1];
        } else if (length == 127) {
            std::array<std::uint8_t, 8> extended{};
            asio::read(socket_, asio::buffer(extended));
            length = 0;
            for (const std::uint8_t byte : extended) {
                length = (length << 8U) | byte;
            }
        }
        if (!masked || length > largestFrame) {
            throw std::runtime_error("the client sent an unmasked or oversized frame");
        }
        std::array<std::uint8_t, 4> mask{};
        asio::read(socket_, asio::buffer(mask));
        std::string payload(length, '\0');
        asio::read(socket_, asio::buffer(payload));
        for (std::size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ mask[i % 4]);
        }
        if ((static_cast<std::uint8_t>(opcode) & 0x08U) != 0) {
            // Control frames may come between the fragments of a message.
            return {opcode, std::move(payload)};
        }
        if (opcode != Opcode::continuation) {
            message.opcode = opcode;
        }
        message.payload += payload;
        if (final) {
            return message;
        }
    }
}

void WireSocket::write(Opcode opcode, std::string_view payload) {
    std::string frame;
    frame.reserve(payload.size() + 10);
    frame.push_back(static_cast<char>(0x80U | static_cast<std::uint8_t>(opcode)));
    const std::uint64_t length = payload.size();
    if (length < 126) {
        frame.push_back(static_cast<char>(length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(126));
        frame.push_back(static_cast<char>(length >> 8U));
        frame.push_back(static_cast<char>(length & 0xFFU));
    } else {
        frame.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>((length >> static_cast<unsigned>(shift)) & 0xFFU));
        }
    }
    frame.append(payload);
    asio::write(socket_, asio::buffer(frame));
}

std::string closePayload(std::uint16_t code, std::string_view reason) {
    std::string payload{static_cast<char>(code >> 8U), static_cast<char>(code & 0xFFU)};
    payload.append(reason);
    return payload;
}

}  // namespace vesk::relay::testing
