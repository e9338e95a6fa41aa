// Discovery on a host with several networks, inside a network namespace this
// test makes for itself: two veth pairs stand for two LANs, and packet
// sockets on the far ends see what the library broadcasts.
//
// Only the forked child enters the namespace, and it checks that it sees
// nothing but its own interfaces before it ever switches the loopback-only
// confinement off. Where namespaces or the "ip" tool are not available the
// test is skipped.
#include "devlink/settings.h"
#include "devlink/transport/netdiscovery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSkip = 77;
constexpr int kPort = 44550;
constexpr int kMarkerPort = 44551;

ino_t net_namespace()
{
    struct stat st{};
    if (stat("/proc/self/ns/net", &st) != 0)
        return 0;
    return st.st_ino;
}

void write_file(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

bool run(const char* command)
{
    std::string line = std::string(command) + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// UDP datagrams seen leaving through one veth pair (captured at its far end).
struct Capture {
    int sock = -1;
    explicit Capture(const char* ifname)
    {
        sock = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        if (sock < 0)
            return;
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_IP);
        at.sll_ifindex = static_cast<int>(if_nametoindex(ifname));
        if (bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            close(sock);
            sock = -1;
        }
    }
    ~Capture()
    {
        if (sock >= 0)
            close(sock);
    }
    // Drops whatever is queued (until nothing arrives for a while).
    void drain()
    {
        unsigned char packet[2048];
        pollfd p{sock, POLLIN, 0};
        while (poll(&p, 1, 200) > 0)
            recv(sock, packet, sizeof packet, 0);
    }
    // Destinations ("address:port") of the UDP datagrams captured until one to
    // the marker port arrives or the time runs out.
    std::vector<std::string> until_marker(int timeout_ms = 5000)
    {
        std::vector<std::string> out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            unsigned char packet[2048];
            ssize_t got = recv(sock, packet, sizeof packet, 0);
            if (got < static_cast<ssize_t>(sizeof(iphdr)))
                continue;
            const iphdr* ip = reinterpret_cast<const iphdr*>(packet);
            size_t header = ip->ihl * 4u;
            if (ip->protocol != IPPROTO_UDP || got < static_cast<ssize_t>(header + sizeof(udphdr)))
                continue;
            const udphdr* udp = reinterpret_cast<const udphdr*>(packet + header);
            int port = ntohs(udp->dest);
            if (port == kMarkerPort)
                return out;
            char text[16];
            inet_ntop(AF_INET, &ip->daddr, text, sizeof text);
            out.push_back(std::string(text) + ":" + std::to_string(port));
        }
        out.push_back("(no marker)");
        return out;
    }
};

// Sends the marker out of one interface, so a capture knows it saw everything
// that went out before it.
void send_marker(const char* ifname, const char* broadcast)
{
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, ifname, static_cast<socklen_t>(std::strlen(ifname)));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kMarkerPort);
    inet_pton(AF_INET, broadcast, &to.sin_addr);
    sendto(sock, "m", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(sock);
}

bool marker_seen(const std::vector<std::string>& seen)
{
    return seen.empty() || seen.back() != "(no marker)";
}

std::string join(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Runs in the child; returns an error text, "" on success, or "skip: ...".
std::string child(ino_t parent_namespace)
{
    if (unshare(CLONE_NEWNET) != 0) {
        // Without the right to make one directly, a user namespace of our own grants it.
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return "skip: no network namespace (" + std::string(std::strerror(errno)) + ")";
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    if (net_namespace() == parent_namespace || net_namespace() == 0)
        return "skip: namespace not separated";
    if (!run("ip link set lo up") ||
        !run("ip link add sxa0 type veth peer name sxb0") ||
        !run("ip link add sxa1 type veth peer name sxb1") ||
        !run("ip addr add 10.201.0.1/24 dev sxa0") || !run("ip addr add 10.202.0.1/24 dev sxa1") ||
        !run("ip link set sxa0 up") || !run("ip link set sxb0 up") ||
        !run("ip link set sxa1 up") || !run("ip link set sxb1 up"))
        return "skip: cannot set up interfaces with ip";

    // Before the confinement goes off: nothing but this namespace's own
    // interfaces may be visible.
    const std::set<std::string> own = {"lo", "sxa0", "sxb0", "sxa1", "sxb1"};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "getifaddrs failed";
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!own.count(it->ifa_name)) {
            freeifaddrs(list);
            return std::string("unexpected interface in the namespace: ") + it->ifa_name;
        }
    }
    freeifaddrs(list);

    Capture lan0("sxb0"), lan1("sxb1");
    if (lan0.sock < 0 || lan1.sock < 0)
        return "skip: no packet sockets";
    // veth links need a moment to come up; the marker gets through once they are.
    for (int i = 0; i < 100; ++i) {
        send_marker("sxa0", "10.201.0.255");
        send_marker("sxa1", "10.202.0.255");
        bool up0 = marker_seen(lan0.until_marker(100));
        bool up1 = marker_seen(lan1.until_marker(100));
        if (up0 && up1)
            break;
    }
    lan0.drain();
    lan1.drain();

    std::string errors;
    // With the switch off, one request goes to each network (and to loopback).
    settings_set_loopback_only(0);
    net_discover_request("255.255.255.255", kPort);
    settings_set_loopback_only(1);
    send_marker("sxa0", "10.201.0.255");
    send_marker("sxa1", "10.202.0.255");
    auto seen0 = lan0.until_marker();
    auto seen1 = lan1.until_marker();
    if (seen0 != std::vector<std::string>{"10.201.0.255:" + std::to_string(kPort)})
        errors += "switch off, first network saw: [" + join(seen0) + "]\n";
    if (seen1 != std::vector<std::string>{"10.202.0.255:" + std::to_string(kPort)})
        errors += "switch off, second network saw: [" + join(seen1) + "]\n";

    // With the switch on, neither network sees anything.
    net_discover_request("255.255.255.255", kPort);
    send_marker("sxa0", "10.201.0.255");
    send_marker("sxa1", "10.202.0.255");
    seen0 = lan0.until_marker();
    seen1 = lan1.until_marker();
    if (!seen0.empty())
        errors += "switch on, first network saw: [" + join(seen0) + "]\n";
    if (!seen1.empty())
        errors += "switch on, second network saw: [" + join(seen1) + "]\n";
    return errors;
}

TEST(DiscoveryNamespace, OneRequestPerNetworkAndNoneUnderTheSwitch)
{
    ASSERT_EQ(settings_get_loopback_only(), 1) << "the tests run with the confinement on";
    if (access("/proc/self/ns/net", F_OK) != 0)
        GTEST_SKIP() << "no network namespaces";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    ino_t parent = net_namespace();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipe_fds[0]);
        std::string result = child(parent);
        ssize_t ignored = write(pipe_fds[1], result.data(), result.size());
        (void)ignored;
        close(pipe_fds[1]);
        _exit(result.rfind("skip:", 0) == 0 ? kSkip : (result.empty() ? 0 : 1));
    }
    close(pipe_fds[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status) << "; " << report;
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}

} // namespace

class ConfinementEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Confinement on before anything runs; only the namespaced child lifts it.
        setenv("SONDREX_LOOPBACK_ONLY", "1", 1);
        settings_reload();
        settings_set_loopback_only(1);
        if (settings_get_loopback_only() != 1)
            std::abort();
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ConfinementEnvironment);
