// A Bluetooth backend for tests: RFCOMM sockets are socket pairs whose far
// end goes to a fake instrument, the inquiry plays a script, and pairing
// requests are raised during a connect as scripted per device.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/platform/bt_backend.h"

struct FakeBt {
    enum class Connect { Accept, AcceptLater, Refuse };
    struct Peer {
        Connect connect = Connect::Accept;
        std::vector<std::string> pairing_from;  // requests raised during its connect
    };
    struct Answer {
        std::string from;
        std::string pin;  // empty: refused
    };

    bool sockets = true;
    int radios = 1;
    std::map<std::string, Peer> peers;            // by "00:11:22:33:44:55"
    std::function<void(int fd)> accept;           // gets the device end of a connection
    std::vector<BtInquiryResult> script;          // inquiry results in order
    bool hold_inquiry = false;                    // after the script, wait to be stopped
    bool fail_inquiry = false;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Answer> answers;
    int registrations = 0;                        // pairing registrations still open
    int inquiries = 0;

    FakeBt();
    ~FakeBt();
    const BtBackend* backend() { return &backend_; }

    static BtAddress address(const std::string& text);
    static std::string text(const BtAddress& address);
    static BtInquiryResult result(const std::string& address, uint32_t device_class,
                                  const std::string& name);

    // Private state of the backend functions.
    std::map<int, int> far_ends;                  // near fd -> device end
    BtPinAnswer answer_fn = nullptr;
    void* answer_user = nullptr;

private:
    BtBackend backend_;
};
