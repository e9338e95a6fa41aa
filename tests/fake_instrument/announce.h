// Discovery side of the fake instrument: announcement frames, and a device
// that answers discovery requests with announcements.
//
// Everything it sends goes to 127.0.0.1 only. The frame encoder and decoder
// here are written apart from the link library's, so a fault in one is caught
// by the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fake_announce {

using Bytes = std::vector<uint8_t>;

// A frame with the given command, parameter and payload ("KTVL", command,
// length = payload + 1, parameter, status 0, header XOR, payload, payload XOR).
Bytes frame(int command, int parameter, const Bytes& payload);

// Announcement payload: id in bytes 0-9, text16 in 10-25, text40 in 26-65,
// each cut to its field and zero-padded (66 bytes).
Bytes payload(const std::string& id, const std::string& text16, const std::string& text40);

// Announcement frame (command 8600) around a payload.
Bytes announcement(const Bytes& payload);

// Sends one datagram to 127.0.0.1:port; the bytes sent, or -1.
int send_to_loopback(int port, const Bytes& datagram);

// Parses one frame from the start of data; true with command and payload when
// the bytes hold exactly one well-formed frame.
bool parse_frame(const Bytes& data, int* command, int* parameter, Bytes* payload);

// A device on the loopback network: receives datagrams on its own UDP port
// (any local address, ephemeral) and answers each discovery request (8601)
// with its announcements, sent to 127.0.0.1:reply_port.
class Responder {
public:
    Responder();
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // Binds and starts; false when no socket could be made.
    bool start(int reply_port, std::vector<Bytes> announcements);
    void stop();
    int port() const { return port_; }
    // Every datagram received, in arrival order.
    std::vector<Bytes> received();

private:
    void run();

    int sock_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    int reply_port_ = 0;
    std::vector<Bytes> announcements_;
    std::mutex mutex_;
    std::vector<Bytes> received_;
    std::thread thread_;
};

} // namespace fake_announce
