/*
 * Emulates the platform Bluetooth backend for tests, with every backend function reading and
 * writing one FakeBt through its context pointer under FakeBt::lock. rfcomm_socket makes a socket
 * pair and keeps the far end in far_ends until rfcomm_connect hands it to the test's accept
 * callback or closes it. During a connect, each scripted pairing request runs through the answer
 * function stored by pairing_register, and the result is recorded in answers. An inquiry walks the
 * script through a heap Lookup cursor; inquiry_begin must come first and inquiry_end last, and
 * inquiry_stop can wake an inquiry_next that hold_inquiry keeps waiting.
 */
#include "fake_bt_backend.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Recovers the FakeBt that the constructor placed as the backend context.
FakeBt* self(void* ctx)
{
    return static_cast<FakeBt*>(ctx);
}

// Cursor for one inquiry: next indexes FakeBt::script, and stopped is set by inquiry_stop.
struct Lookup {
    size_t next = 0;
    bool stopped = false;
};

int sockets_available(void* ctx)
{
    // Reports success (0) or failure (-1) from the test's sockets switch.
    return self(ctx)->sockets ? 0 : -1;
}

int radio_count(void* ctx)
{
    return self(ctx)->radios;
}

int rfcomm_socket(void* ctx)
{
    int sv[2];
    // Non-blocking pair: sv[0] goes to the caller as the RFCOMM socket, and sv[1] waits in
    // far_ends until the connect.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0)
        return -1;
    std::lock_guard<std::mutex> guard(self(ctx)->lock);
    self(ctx)->far_ends[sv[0]] = sv[1];
    return sv[0];
}

int rfcomm_connect(void* ctx, int fd, const BtAddress* address, int)
{
    FakeBt* bt = self(ctx);
    std::string key = FakeBt::text(*address);
    FakeBt::Peer peer;
    int far = -1;
    BtPinAnswer answer;
    void* user;
    {
        std::lock_guard<std::mutex> guard(bt->lock);
        auto it = bt->peers.find(key);
        if (it != bt->peers.end())
            peer = it->second;
        else
            peer.connect = FakeBt::Connect::Refuse;  // nobody there
        // Takes the far end out of the map under the lock so this connect alone owns it from here
        // on.
        far = bt->far_ends[fd];
        bt->far_ends.erase(fd);
        // The answer function and its user pointer are copied under the lock and called after it
        // is released, so a callback that calls back into the backend does not deadlock.
        answer = bt->answer_fn;
        user = bt->answer_user;
    }
    // The platform raises pairing requests on its own thread while the
    // connect is in progress.
    std::thread pairing([&] {
        for (const std::string& from : peer.pairing_from) {
            FakeBt::Answer a{from, ""};
            // With no registered answer, or an answer of zero or fewer bytes, the PIN stays empty,
            // which Answer treats as refused.
            if (answer) {
                BtAddress who = FakeBt::address(from);
                char pin[16];
                int n = answer(user, &who, pin, sizeof pin);
                if (n > 0)
                    a.pin.assign(pin, static_cast<size_t>(n));
            }
            std::lock_guard<std::mutex> guard(bt->lock);
            bt->answers.push_back(a);
        }
    });
    // Joined before the connect result is reported, so every scripted request is in answers by the
    // time the caller sees the return value.
    pairing.join();
    if (peer.connect == FakeBt::Connect::Refuse) {
        close(far);
        return -ECONNREFUSED;
    }
    // The accept callback takes ownership of the far end; without one it is closed so the near end
    // reads end-of-stream.
    if (bt->accept)
        bt->accept(far);
    else
        close(far);
    // AcceptLater reports a non-blocking connect still in progress, while Accept reports it as
    // already done.
    return peer.connect == FakeBt::Connect::AcceptLater ? -EINPROGRESS : 0;
}

int pairing_register(void* ctx, BtPinAnswer answer, void* user, void** registration)
{
    std::lock_guard<std::mutex> guard(self(ctx)->lock);
    self(ctx)->answer_fn = answer;
    self(ctx)->answer_user = user;
    // Only one answer function is kept, and a second registration replaces the first;
    // registrations counts opens minus closes, so tests can check that each register was undone.
    self(ctx)->registrations++;
    *registration = ctx;
    return 0;
}

void pairing_unregister(void* ctx, void*)
{
    std::lock_guard<std::mutex> guard(self(ctx)->lock);
    self(ctx)->answer_fn = nullptr;
    self(ctx)->answer_user = nullptr;
    self(ctx)->registrations--;
}

int inquiry_begin(void* ctx, int, void** lookup)
{
    std::lock_guard<std::mutex> guard(self(ctx)->lock);
    if (self(ctx)->fail_inquiry)
        return -1;
    self(ctx)->inquiries++;
    *lookup = new Lookup();
    return 0;
}

int inquiry_next(void* ctx, void* lookup, BtInquiryResult* result)
{
    FakeBt* bt = self(ctx);
    auto* l = static_cast<Lookup*>(lookup);
    std::unique_lock<std::mutex> guard(bt->lock);
    // With a script of two entries, the calls return 1, 1 and then 0, and once stopped they return
    // 0 at once.
    if (!l->stopped && l->next < bt->script.size()) {
        *result = bt->script[l->next++];
        return 1;
    }
    if (bt->hold_inquiry)
        bt->changed.wait(guard, [&] { return l->stopped; });
    return 0;
}

void inquiry_stop(void* ctx, void* lookup)
{
    std::lock_guard<std::mutex> guard(self(ctx)->lock);
    static_cast<Lookup*>(lookup)->stopped = true;
    self(ctx)->changed.notify_all();
}

void inquiry_end(void*, void* lookup)
{
    delete static_cast<Lookup*>(lookup);
}

} // namespace

FakeBt::FakeBt()
    : backend_{this,          sockets_available, radio_count,    rfcomm_socket,
               rfcomm_connect, pairing_register, pairing_unregister, inquiry_begin,
               inquiry_next,  inquiry_stop,      inquiry_end}
{
}

FakeBt::~FakeBt()
{
    // Far ends of sockets that never reached a connect are still owned here; near ends belong to
    // the caller.
    for (auto& [near, far] : far_ends)
        close(far);
}

BtAddress FakeBt::address(const std::string& text)
{
    BtAddress a = {};
    unsigned v[6] = {};
    // Reads six colon-separated hex fields, and if fewer match, the zeroed address is returned.
    if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
        for (int i = 0; i < 6; ++i)
            a.b[i] = static_cast<uint8_t>(v[i]);
    return a;
}

std::string FakeBt::text(const BtAddress& a)
{
    char buffer[24];
    // Uppercase hex, so peers keys must use uppercase digits or a connect finds no peer and is
    // refused.
    snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X", a.b[0], a.b[1], a.b[2], a.b[3],
             a.b[4], a.b[5]);
    return buffer;
}

BtInquiryResult FakeBt::result(const std::string& address, uint32_t device_class,
                               const std::string& name)
{
    BtInquiryResult r = {};
    r.address = FakeBt::address(address);
    r.device_class = device_class;
    // A name longer than the name field is cut to fit and stays terminated.
    snprintf(r.name, sizeof r.name, "%s", name.c_str());
    return r;
}
