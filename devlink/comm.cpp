// Connection manager: the table of 256 connection slots, one comm thread per
// connection, whole-buffer send, reply expectations and the ready condition.
//
// Why the slots outlive everything: callers, comm threads and the frame
// layer reach a slot by id without a table lock, and a thread that outlived
// its 5 s join may still touch its slot. So the table is static, every lock
// and signal of a slot is created once and only reset per connection, and a
// slot is handed to a new connection only when its previous comm thread has
// returned. What is per connection (transport object, receive buffer) is
// released by the comm thread itself, under every lock a caller could hold
// while using it.
#include "devlink/comm.h"

#include "devlink/log.h"
#include "devlink/transport/transports.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <mutex>

namespace {

ConnectionSlot g_slots[COMM_SLOT_COUNT];
std::once_flag g_slots_created;
pthread_mutex_t g_table_lock = PTHREAD_MUTEX_INITIALIZER;
int g_initialised = 0;   // atomic access
int g_counter = 0;       // under g_table_lock
int g_bt_available = 0;  // atomic access

// How long a reply wait looks out for the reply before it sleeps.
constexpr std::chrono::microseconds kReplySpin{250};

// The connection whose comm thread this is (0 on other threads).
thread_local int tls_comm_id = 0;

int load(const int* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void store(int* p, int v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

unsigned long self_id() { return static_cast<unsigned long>(pthread_self()); }

ConnectionSlot* slot_of(int id) { return &g_slots[static_cast<unsigned>(id) % COMM_SLOT_COUNT]; }
int slot_index(const ConnectionSlot* s) { return static_cast<int>(s - g_slots); }

// The slot holding id, or null (library not initialised, bad or stale id).
ConnectionSlot* lookup(int id)
{
    if (!load(&g_initialised) || id <= 0)
        return nullptr;
    ConnectionSlot* s = slot_of(id);
    return load(&s->id) == id ? s : nullptr;
}

void create_slot_objects()
{
    for (ConnectionSlot& s : g_slots) {
        os_mutex_create(&s.slot_lock);
        os_mutex_create(&s.transaction_lock);
        os_mutex_create(&s.expect_lock);
        os_mutex_create(&s.life_lock);
        os_mutex_create(&s.wait_lock);
        os_signal_create(&s.reply_signal);
        os_signal_create(&s.ready_signal);
        os_signal_create(&s.exit_signal);
    }
}

int alive_id(ConnectionSlot* s)
{
    os_signal_lock(&s->exit_signal);
    int alive = s->thread_alive;
    os_signal_unlock(&s->exit_signal);
    return alive;
}

void set_alive(ConnectionSlot* s, int id)
{
    os_signal_lock(&s->exit_signal);
    s->thread_alive = id;
    if (id == 0)
        os_signal_set(&s->exit_signal);
    os_signal_unlock(&s->exit_signal);
}

// Waits until the comm thread of connection id has returned; false when it
// still runs after timeout_ms.
bool wait_thread_exit(ConnectionSlot* s, int id, int timeout_ms)
{
    const int64_t deadline = os_time_ms() + timeout_ms;
    os_signal_lock(&s->exit_signal);
    while (s->thread_alive == id) {
        int64_t left = deadline - os_time_ms();
        if (left <= 0)
            break;
        os_signal_wait(&s->exit_signal, static_cast<int>(left));
    }
    bool gone = s->thread_alive != id;
    os_signal_unlock(&s->exit_signal);
    return gone;
}

// Releases the handle of a comm thread that has returned.
void release_thread_handle(ConnectionSlot* s)
{
    os_mutex_lock(&s->life_lock);
    OsThread handle = s->thread;
    s->thread.handle = nullptr;
    s->thread.id = 0;
    os_mutex_unlock(&s->life_lock);
    if (handle.handle)
        os_thread_join(&handle);
}

// Clears the per-connection parts of a free slot and fills them for a new
// connection. Under g_table_lock.
int slot_alloc(const TransportOps* ops, CommEventCallback callback, int rx_buffer_size,
               int wait_timeout_ms, void* context)
{
    for (int k = 0; k < COMM_SLOT_COUNT; ++k) {
        int64_t cand64 = static_cast<int64_t>(g_counter) + k;
        if (cand64 > INT_MAX)
            cand64 -= INT_MAX; // the counter wraps to 1
        const int cand = static_cast<int>(cand64);
        ConnectionSlot* s = slot_of(cand);
        if (load(&s->id) != 0 || alive_id(s) != 0)
            continue; // in use, or its previous comm thread has not returned
        release_thread_handle(s);

        char* rx = static_cast<char*>(malloc(static_cast<size_t>(rx_buffer_size)));
        if (!rx)
            return -1;
        void* transport = nullptr;
        if (ops->create(&transport) != 0) {
            free(rx);
            return -1;
        }

        os_mutex_lock(&s->expect_lock);
        os_signal_lock(&s->reply_signal);
        memset(s->expect, 0, sizeof s->expect);
        memset(s->armed, 0, sizeof s->armed);
        memset(s->stash_length, 0, sizeof s->stash_length);
        s->held = 0;
        s->ended = 0;
        os_signal_unlock(&s->reply_signal);
        os_mutex_unlock(&s->expect_lock);

        os_signal_lock(&s->ready_signal);
        s->ready = 0;
        s->ready_ended = 0;
        os_signal_unlock(&s->ready_signal);

        os_mutex_lock(&s->life_lock);
        s->event_callback = callback;
        s->event_context = context;
        s->transport = transport;
        s->rx_buffer = rx;
        s->rx_buffer_size = rx_buffer_size;
        s->wait_timeout_ms = wait_timeout_ms;
        s->ops = *ops;
        store(&s->stop, 0);
        store(&s->state, COMM_STATE_OPENING);
        store(&s->id, cand); // published last: lookups see a complete slot
        os_mutex_unlock(&s->life_lock);

        g_counter = cand == INT_MAX ? 1 : cand + 1;
        log_print(LOG_CHANNEL_COMM, "%d:Comm new connection added(id=%d,ind=%d)\n", cand, cand,
                  slot_index(s));
        return slot_index(s);
    }
    return -1;
}

// Releases what belongs to connection id. Waits for a running transaction
// to disarm and for a send or reply wait to end, so nobody is inside the
// transport or an expectation buffer when they go.
void slot_free(ConnectionSlot* s, int id)
{
    os_mutex_lock(&s->transaction_lock);
    os_mutex_lock(&s->wait_lock);
    os_mutex_lock(&s->slot_lock);
    os_mutex_lock(&s->life_lock);
    if (load(&s->id) == id) {
        log_print(LOG_CHANNEL_COMM, "%d:Comm connection closed(id=%d,ind=%d)\n", id, id, slot_index(s));
        s->ops.destroy(&s->transport);
        s->transport = nullptr;
        free(s->rx_buffer);
        s->rx_buffer = nullptr;
        s->event_context = nullptr;
        s->event_callback = nullptr;
        store(&s->state, COMM_STATE_FREE);
        store(&s->id, 0);
    }
    os_mutex_unlock(&s->life_lock);
    os_mutex_unlock(&s->slot_lock);
    os_mutex_unlock(&s->wait_lock);
    os_mutex_unlock(&s->transaction_lock);
}

// Raises event 2 or 3. The slot forgets the context first (under the lock
// comm_with_context and iteration take), because the callback frees it.
void final_event(ConnectionSlot* s, int id, int event, CommEventCallback callback, void* context)
{
    os_mutex_lock(&s->life_lock);
    store(&s->state, COMM_STATE_FREE);
    s->event_context = nullptr;
    s->event_callback = nullptr;
    os_mutex_unlock(&s->life_lock);
    if (callback)
        callback(id, event, nullptr, 0, context);
}

void comm_thread(void* argument)
{
    const int id = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    tls_comm_id = id;
    ConnectionSlot* s = slot_of(id);
    const int ind = slot_index(s);
    log_print(LOG_CHANNEL_COMM, "%d:Comm thread started (id=%d,ind=%d).\n", id, id, ind);

    // Fixed for the connection's life; set before this thread started.
    const TransportOps ops = s->ops;
    void* const transport = s->transport;
    const CommEventCallback callback = s->event_callback;
    void* const context = s->event_context;
    char* const rx = s->rx_buffer;
    const int rx_size = s->rx_buffer_size;
    const int wait_ms = s->wait_timeout_ms;

    if (ops.open(transport) != 0) {
        final_event(s, id, COMM_EVENT_CONNECT_FAILED, callback, context);
    } else {
        store(&s->state, COMM_STATE_CONNECTED);
        bool end = callback && callback(id, COMM_EVENT_CONNECTED, nullptr, 0, context) != 0;
        while (!end) {
            if (load(&s->stop))
                break;
            ops.set_mode(transport, COMM_MODE_READ);
            void* objects[1] = {transport};
            if (ops.wait_many(objects, 1, wait_ms) != 0)
                break;
            int aux = 0;
            if (ops.poll(transport, COMM_COND_READABLE, &aux)) {
                // A read that filled the buffer has likely left more behind (a
                // large reply): read on before waiting again.
                int size = rx_size;
                do {
                    size = rx_size;
                    if (ops.read(transport, rx, &size) != 0) {
                        end = true;
                        break;
                    }
                    if (size > 0 && callback &&
                        callback(id, COMM_EVENT_DATA | (aux << 16), rx, size, context) != 0) {
                        end = true;
                        break;
                    }
                } while (size == rx_size && !load(&s->stop));
                if (end)
                    break;
            } else if (ops.poll(transport, COMM_COND_TIMEOUT, &aux)) {
                log_print(LOG_CHANNEL_COMM, "%d:Thread timeout(id=%d,ind=%d).\n", id, id, ind);
                if (callback && callback(id, COMM_EVENT_TIMEOUT, nullptr, 0, context) != 0)
                    break;
            } else if (ops.poll(transport, COMM_COND_ERROR, &aux)) {
                break;
            }
        }
        final_event(s, id, COMM_EVENT_FINISHED, callback, context);
    }

    // Wake a waiting transaction and any ready-waiter: they see the end.
    os_mutex_lock(&s->expect_lock);
    os_signal_lock(&s->reply_signal);
    for (ReplyExpectation& e : s->expect) {
        e.received_length = 0;
        e.pending = 0;
    }
    s->ended = 1;
    __atomic_add_fetch(&s->deliveries, 1u, __ATOMIC_RELEASE);
    os_signal_set(&s->reply_signal);
    os_signal_unlock(&s->reply_signal);
    os_mutex_unlock(&s->expect_lock);

    os_signal_lock(&s->ready_signal);
    s->ready = 0;
    s->ready_ended = 1;
    os_signal_set(&s->ready_signal);
    os_signal_unlock(&s->ready_signal);

    slot_free(s, id);
    log_print(LOG_CHANNEL_COMM, "%d:Comm thread is going to finish(id=%d,ind=%d).\n", id, id, ind);
    set_alive(s, 0); // last touch of the slot: it may be reused from here on
}

// Stops connection id (any thread but its own comm thread); true when it
// was running.
bool stop_connection(ConnectionSlot* s, int id)
{
    bool stopped = false;
    os_mutex_lock(&s->life_lock);
    if (load(&s->id) == id && load(&s->state) != COMM_STATE_FREE && s->transport) {
        store(&s->stop, 1);
        s->ops.close(s->transport);
        stopped = true;
    }
    os_mutex_unlock(&s->life_lock);
    return stopped;
}

void close_all_slots()
{
    int ids[COMM_SLOT_COUNT];
    for (int i = 0; i < COMM_SLOT_COUNT; ++i) {
        ConnectionSlot* s = &g_slots[i];
        ids[i] = load(&s->id);
        if (ids[i] != 0 && ids[i] != tls_comm_id)
            stop_connection(s, ids[i]);
    }
    // Stop everything first, then join: the joins run side by side.
    for (int i = 0; i < COMM_SLOT_COUNT; ++i) {
        if (ids[i] != 0 && ids[i] != tls_comm_id)
            wait_thread_exit(&g_slots[i], ids[i], OS_THREAD_JOIN_MS);
    }
}

bool holds_transaction(ConnectionSlot* s)
{
    return __atomic_load_n(&s->transaction_owner, __ATOMIC_ACQUIRE) == self_id();
}

} // namespace

extern "C" {

int comm_init(void)
{
    pthread_mutex_lock(&g_table_lock);
    if (!load(&g_initialised)) {
        std::call_once(g_slots_created, create_slot_objects);
        g_counter = 1;
        store(&g_bt_available, bt_layer_init() == 0 ? 1 : 0);
        store(&g_initialised, 1);
    }
    pthread_mutex_unlock(&g_table_lock);
    return 0;
}

int comm_shutdown(void)
{
    pthread_mutex_lock(&g_table_lock);
    if (!load(&g_initialised)) {
        pthread_mutex_unlock(&g_table_lock);
        return 0;
    }
    // Refuse new opens first, so nothing slips in behind the close.
    store(&g_initialised, 0);
    g_counter = 0;
    pthread_mutex_unlock(&g_table_lock);

    close_all_slots();
    // Handles of threads that returned are released now; a thread that
    // outlived its join keeps its slot (and everything it touches) until it
    // returns, and the slot is not reused before.
    for (ConnectionSlot& s : g_slots) {
        if (alive_id(&s) == 0)
            release_thread_handle(&s);
    }
    if (__atomic_exchange_n(&g_bt_available, 0, __ATOMIC_ACQ_REL))
        bt_layer_shutdown();
    return 0;
}

int comm_is_ready(void)
{
    return load(&g_initialised) ? 0 : -1;
}

int comm_open_transport(int* id, const TransportOps* ops, TransportConfigure configure,
                        const void* config, CommEventCallback callback, int rx_buffer_size,
                        int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!ops || !ops->create || !ops->destroy || !ops->open || !ops->close || !ops->read ||
        !ops->write || !ops->poll || !ops->set_mode || !ops->wait_many || rx_buffer_size <= 0)
        return -1;

    // Under the table lock until the thread runs: a concurrent shutdown
    // either refuses this open or sees the complete connection.
    pthread_mutex_lock(&g_table_lock);
    if (!load(&g_initialised)) {
        pthread_mutex_unlock(&g_table_lock);
        return -1;
    }
    int index = slot_alloc(ops, callback, rx_buffer_size, wait_timeout_ms, context);
    if (index < 0) {
        pthread_mutex_unlock(&g_table_lock);
        return -1;
    }
    ConnectionSlot* s = &g_slots[index];
    const int new_id = load(&s->id);
    if (configure && configure(s->transport, new_id, config) != 0) {
        slot_free(s, new_id);
        pthread_mutex_unlock(&g_table_lock);
        return -1;
    }
    if (id)
        *id = new_id;
    set_alive(s, new_id);
    OsThread handle;
    if (os_thread_start(&handle, comm_thread, COMM_THREAD_STACK,
                        reinterpret_cast<void*>(static_cast<intptr_t>(new_id))) != 0) {
        set_alive(s, 0);
        slot_free(s, new_id);
        if (id)
            *id = 0;
        pthread_mutex_unlock(&g_table_lock);
        return -1;
    }
    os_mutex_lock(&s->life_lock);
    s->thread = handle;
    os_mutex_unlock(&s->life_lock);
    pthread_mutex_unlock(&g_table_lock);
    // From here on the comm thread owns the outcome: a failed connect is
    // reported once, by event 2, never also by this result.
    return 0;
}

namespace {

struct NetConfig { const char* host; int port; int timeout; };
struct BtConfig { const char* address; int port; const char* pin; int timeout; };
struct LineConfig { const char* name; int baud, data_bits, stop_bits, parity, flow; };
struct UsbConfig { int vendor, product; const char* name; };

int configure_net(void* object, int id, const void* config)
{
    const NetConfig* c = static_cast<const NetConfig*>(config);
    return tcp_transport_configure(object, id, c->host, c->port, c->timeout);
}

int configure_bt(void* object, int id, const void* config)
{
    const BtConfig* c = static_cast<const BtConfig*>(config);
    return bt_transport_configure(object, id, c->address, c->port, c->pin, c->timeout);
}

int configure_serial(void* object, int id, const void* config)
{
    const LineConfig* c = static_cast<const LineConfig*>(config);
    return serial_transport_configure(object, id, c->name, c->baud, c->data_bits, c->stop_bits,
                                      c->parity, c->flow);
}

int configure_ftdi(void* object, int id, const void* config)
{
    const LineConfig* c = static_cast<const LineConfig*>(config);
    return ftdi_transport_configure(object, id, c->name, c->baud, c->data_bits, c->stop_bits,
                                    c->parity, c->flow);
}

int configure_usb(void* object, int id, const void* config)
{
    const UsbConfig* c = static_cast<const UsbConfig*>(config);
    return usb_transport_configure(object, id, c->vendor, c->product, c->name);
}

} // namespace

int comm_open_net(int* id, const char* host, int port, int connect_timeout_ms,
                  CommEventCallback callback, int rx_buffer_size, int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!host)
        return -1;
    NetConfig config{host, port, connect_timeout_ms};
    return comm_open_transport(id, tcp_transport_ops(), configure_net, &config, callback,
                               rx_buffer_size, wait_timeout_ms, context);
}

int comm_open_bt(int* id, const char* address, int port, const char* pin, int connect_timeout_ms,
                 CommEventCallback callback, int rx_buffer_size, int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!address || !pin || !load(&g_initialised))
        return -1;
    if (!load(&g_bt_available)) {
        // The layer may have become available since comm_init.
        pthread_mutex_lock(&g_table_lock);
        if (load(&g_initialised) && !load(&g_bt_available) && bt_layer_init() == 0)
            store(&g_bt_available, 1);
        pthread_mutex_unlock(&g_table_lock);
        if (!load(&g_bt_available))
            return -1;
    }
    BtConfig config{address, port, pin, connect_timeout_ms};
    return comm_open_transport(id, bt_transport_ops(), configure_bt, &config, callback,
                               rx_buffer_size, wait_timeout_ms, context);
}

int comm_open_serial(int* id, const char* port_name, int baud, int data_bits, int stop_bits,
                     int parity, int flow, CommEventCallback callback, int rx_buffer_size,
                     int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!port_name)
        return -1;
    LineConfig config{port_name, baud, data_bits, stop_bits, parity, flow};
    return comm_open_transport(id, serial_transport_ops(), configure_serial, &config, callback,
                               rx_buffer_size, wait_timeout_ms, context);
}

int comm_open_ftdi_line(int* id, const char* serial_number, int baud, int data_bits, int stop_bits,
                        int parity, int flow, CommEventCallback callback, int rx_buffer_size,
                        int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!serial_number)
        return -1;
    LineConfig config{serial_number, baud, data_bits, stop_bits, parity, flow};
    return comm_open_transport(id, ftdi_transport_ops(), configure_ftdi, &config, callback,
                               rx_buffer_size, wait_timeout_ms, context);
}

int comm_open_ftdi(int* id, const char* serial_number, CommEventCallback callback,
                   int rx_buffer_size, int wait_timeout_ms, void* context)
{
    return comm_open_ftdi_line(id, serial_number, 0, 0, 0, 0, 0, callback, rx_buffer_size,
                               wait_timeout_ms, context);
}

int comm_open_usb(int* id, int vendor_id, int product_id, const char* device_name,
                  CommEventCallback callback, int rx_buffer_size, int wait_timeout_ms, void* context)
{
    if (id)
        *id = 0;
    if (!device_name)
        return -1;
    UsbConfig config{vendor_id, product_id, device_name};
    return comm_open_transport(id, usb_transport_ops(), configure_usb, &config, callback,
                               rx_buffer_size, wait_timeout_ms, context);
}

int comm_close(int id)
{
    if (!load(&g_initialised))
        return -1;
    ConnectionSlot* s = lookup(id);
    if (!s)
        return 0;
    stop_connection(s, id);
    // A callback that closes its own connection must not wait for itself.
    if (tls_comm_id != id)
        wait_thread_exit(s, id, OS_THREAD_JOIN_MS);
    return 0;
}

int comm_close_all(void)
{
    if (!load(&g_initialised))
        return -1;
    close_all_slots();
    return 0;
}

int comm_state(int id)
{
    if (!load(&g_initialised))
        return -1;
    ConnectionSlot* s = lookup(id);
    if (!s)
        return 0;
    int state = load(&s->state);
    return load(&s->id) == id ? state : 0;
}

int comm_send(int id, const void* data, int length, int* sent, int timeout_ms)
{
    if (sent)
        *sent = 0;
    ConnectionSlot* s = lookup(id);
    if (!s)
        return -1;
    // Another thread's send waits while a transaction waits for its reply, so
    // one caller's exchange is not interleaved with another's frames. The comm
    // thread never waits here: it is the thread that reads that reply.
    const bool gated = tls_comm_id != id;
    if (gated)
        os_mutex_lock(&s->wait_lock);
    os_mutex_lock(&s->slot_lock);
    int rc = 0;
    // Re-checked under the lock: the release of the slot needs it too.
    if (load(&s->id) != id) {
        rc = -1;
    } else if (load(&s->state) == COMM_STATE_CONNECTED && length > 0) {
        if (!data) {
            rc = -1;
        } else {
            const char* bytes = static_cast<const char*>(data);
            int done = 0;
            while (done < length) {
                int written = 0;
                rc = s->ops.write(s->transport, bytes + done, length - done, &written, timeout_ms);
                if (rc < 0)
                    break;
                if (written > length - done)
                    written = length - done;
                if (written > 0) {
                    done += written;
                    if (sent)
                        *sent += written;
                }
            }
        }
    }
    os_mutex_unlock(&s->slot_lock);
    if (gated)
        os_mutex_unlock(&s->wait_lock);
    return rc < 0 ? rc : 0;
}

void comm_expect(int id, int command0, void* buffer0, int capacity0, int command1, void* buffer1,
                 int capacity1, int command2, void* buffer2, int capacity2)
{
    ConnectionSlot* s = lookup(id);
    if (!s || load(&s->state) != COMM_STATE_CONNECTED)
        return;
    os_mutex_lock(&s->transaction_lock);
    if (load(&s->id) != id || load(&s->state) != COMM_STATE_CONNECTED) {
        os_mutex_unlock(&s->transaction_lock);
        return;
    }
    __atomic_store_n(&s->transaction_owner, self_id(), __ATOMIC_RELEASE);
    s->transaction_depth++;

    const int commands[COMM_EXPECT_COUNT] = {command0, command1, command2};
    void* const buffers[COMM_EXPECT_COUNT] = {buffer0, buffer1, buffer2};
    const int capacities[COMM_EXPECT_COUNT] = {capacity0, capacity1, capacity2};
    os_mutex_lock(&s->expect_lock);
    os_signal_lock(&s->reply_signal);
    for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
        ReplyExpectation& e = s->expect[k];
        e.expected_command = commands[k];
        e.buffer = buffers[k];
        e.capacity = capacities[k] > 0 ? capacities[k] : 0;
        e.pending = 1;
        s->armed[k] = e.buffer && e.capacity > 0;
        s->stash_length[k] = 0;
    }
    s->held = 0;
    os_signal_unlock(&s->reply_signal);
    os_mutex_unlock(&s->expect_lock);
}

void comm_unexpect(int id)
{
    if (id <= 0)
        return;
    ConnectionSlot* s = slot_of(id);
    // Only the transaction's own thread disarms: clearing the expectations
    // of a transaction running on another thread would lose its reply. The
    // slot still holds the id here, because its release waits for this lock.
    if (!holds_transaction(s))
        return;
    os_mutex_lock(&s->expect_lock);
    os_signal_lock(&s->reply_signal);
    for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
        s->expect[k].buffer = nullptr;
        s->expect[k].capacity = 0;
        // A reply that arrived after the last wait is forgotten with its transaction: left
        // here, the next transaction would take it for its own (a time-out reported as busy).
        s->expect[k].received_length = 0;
        s->expect[k].expected_command = 0;
        s->expect[k].pending = 0;
        s->armed[k] = 0;
        s->stash_length[k] = 0;
    }
    s->held = 0;
    os_signal_unlock(&s->reply_signal);
    os_mutex_unlock(&s->expect_lock);
    if (--s->transaction_depth == 0)
        __atomic_store_n(&s->transaction_owner, 0UL, __ATOMIC_RELEASE);
    os_mutex_unlock(&s->transaction_lock);
}

namespace {

// Keeps a frame for expectation k while its caller reads the buffer (under
// expect_lock): the next wait takes it up. The latest frame wins, as it
// would in the buffer itself.
bool stash_frame(ConnectionSlot* s, int k, const void* data, int length)
{
    const int copy = length < s->expect[k].capacity ? length : s->expect[k].capacity;
    if (s->stash_capacity[k] < copy) {
        void* grown = realloc(s->stash[k], static_cast<size_t>(copy));
        if (!grown)
            return false;
        s->stash[k] = grown;
        s->stash_capacity[k] = copy;
    }
    memcpy(s->stash[k], data, static_cast<size_t>(copy));
    s->stash_length[k] = length;
    return true;
}

// Hands the frames kept while the caller read to the buffers, as replies
// that arrived now (under expect_lock and the reply signal's mutex).
void take_up_stash(ConnectionSlot* s)
{
    if (!s->held)
        return;
    s->held = 0;
    for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
        ReplyExpectation& e = s->expect[k];
        if (s->stash_length[k] == 0 || !s->armed[k])
            continue;
        const int length = s->stash_length[k];
        memcpy(e.buffer, s->stash[k], static_cast<size_t>(length < e.capacity ? length : e.capacity));
        e.received_length = length;
        e.pending = 0;
        s->stash_length[k] = 0;
    }
}

} // namespace

int comm_deliver(int id, int command, const void* data, int length)
{
    ConnectionSlot* s = lookup(id);
    if (!s || !data || length < 0)
        return -1;
    os_mutex_lock(&s->expect_lock);
    if (load(&s->id) != id) {
        os_mutex_unlock(&s->expect_lock);
        return -1;
    }
    int k = 0;
    for (; k < COMM_EXPECT_COUNT; ++k) {
        const ReplyExpectation& e = s->expect[k];
        if (e.buffer && e.capacity > 0 && e.expected_command == command)
            break;
    }
    if (k == COMM_EXPECT_COUNT) {
        os_mutex_unlock(&s->expect_lock);
        return -1;
    }
    if (s->held) {
        // The caller is reading the buffer this frame would go to.
        const bool kept = stash_frame(s, k, data, length);
        os_mutex_unlock(&s->expect_lock);
        return kept ? 0 : -1;
    }
    ReplyExpectation& e = s->expect[k];
    memcpy(e.buffer, data, static_cast<size_t>(length < e.capacity ? length : e.capacity));
    os_signal_lock(&s->reply_signal);
    e.received_length = length;
    e.pending = 0;
    __atomic_add_fetch(&s->deliveries, 1u, __ATOMIC_RELEASE);
    os_signal_unlock(&s->reply_signal);
    os_mutex_unlock(&s->expect_lock);
    // Woken after the locks are released, so the waiter does not wake into them.
    os_signal_set(&s->reply_signal);
    return 0;
}

int comm_wait_reply(int id, int* length0, int* length1, int* length2, int timeout_ms)
{
    int* const out[COMM_EXPECT_COUNT] = {length0, length1, length2};
    for (int* p : out) {
        if (p)
            *p = 0;
    }
    ConnectionSlot* s = lookup(id);
    if (!s)
        return COMM_WAIT_BAD_ID;
    // The comm thread would wait for the reply it alone can read.
    if (tls_comm_id == id)
        return COMM_WAIT_TIMEOUT;
    // Held for the whole wait: sends of other callers wait (the comm thread's
    // do not), and the slot cannot be released under us.
    os_mutex_lock(&s->wait_lock);
    if (load(&s->id) != id || load(&s->state) != COMM_STATE_CONNECTED) {
        os_mutex_unlock(&s->wait_lock);
        return COMM_WAIT_BAD_ID;
    }

    const int64_t deadline = os_time_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    bool timed_out = false;
    bool spun = timeout_ms == 0;
    os_mutex_lock(&s->expect_lock);
    os_signal_lock(&s->reply_signal);
    take_up_stash(s);
    os_mutex_unlock(&s->expect_lock);
    for (;;) {
        if (s->ended)
            break;
        bool any_armed = false;
        bool all_pending = true;
        for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
            if (s->armed[k]) {
                any_armed = true;
                all_pending = all_pending && s->expect[k].pending;
            }
        }
        if (!any_armed || !all_pending)
            break;
        if (!spun) {
            // Over a local link the reply often comes within microseconds: look
            // out for it a short while, giving the processor away between looks,
            // before sleeping. That saves the caller's wake-up, a good part of
            // such a transaction's time; a slower reply costs one short spin.
            spun = true;
            const unsigned seen = __atomic_load_n(&s->deliveries, __ATOMIC_ACQUIRE);
            os_signal_unlock(&s->reply_signal);
            const auto spin_end = std::chrono::steady_clock::now() + kReplySpin;
            while (__atomic_load_n(&s->deliveries, __ATOMIC_ACQUIRE) == seen &&
                   std::chrono::steady_clock::now() < spin_end)
                sched_yield();
            os_signal_lock(&s->reply_signal);
            continue;
        }
        // Re-checked on every wake-up: a wake-up that was no set, or a set
        // for another reason, is never taken for a reply or for the end.
        if (timeout_ms < 0) {
            os_signal_wait(&s->reply_signal, OS_WAIT_FOREVER);
            continue;
        }
        int64_t left = deadline - os_time_ms();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        os_signal_wait(&s->reply_signal, static_cast<int>(left));
    }
    os_signal_unlock(&s->reply_signal);

    // Read the lengths and re-arm, so a following wait waits for the next
    // reply; until then the buffers are the caller's (held).
    int lengths[COMM_EXPECT_COUNT];
    bool ended;
    os_mutex_lock(&s->expect_lock);
    os_signal_lock(&s->reply_signal);
    ended = s->ended != 0;
    for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
        lengths[k] = s->expect[k].received_length;
        s->expect[k].received_length = 0;
        s->expect[k].pending = 1;
    }
    s->held = 1;
    os_signal_unlock(&s->reply_signal);
    os_mutex_unlock(&s->expect_lock);
    const int state = load(&s->state);
    os_mutex_unlock(&s->wait_lock);

    if (ended || state == COMM_STATE_FREE)
        return COMM_WAIT_ENDED;
    bool any = false;
    for (int k = 0; k < COMM_EXPECT_COUNT; ++k) {
        if (out[k])
            *out[k] = lengths[k];
        any = any || lengths[k] != 0;
    }
    if (any)
        return COMM_WAIT_OK;
    return timed_out ? COMM_WAIT_TIMEOUT : COMM_WAIT_ENDED;
}

int comm_on_own_thread(int id)
{
    return id > 0 && tls_comm_id == id ? 1 : 0;
}

int comm_signal_ready(int id)
{
    ConnectionSlot* s = lookup(id);
    if (!s)
        return -1;
    os_signal_lock(&s->ready_signal);
    if (load(&s->id) != id || s->ready_ended) {
        os_signal_unlock(&s->ready_signal);
        return -1;
    }
    s->ready = 1;
    os_signal_set(&s->ready_signal);
    os_signal_unlock(&s->ready_signal);
    return 0;
}

int comm_wait_ready(int id, int timeout_ms)
{
    ConnectionSlot* s = lookup(id);
    if (!s)
        return COMM_WAIT_BAD_ID;
    const int64_t deadline = os_time_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    int result;
    os_signal_lock(&s->ready_signal);
    for (;;) {
        // The slot may have been released and handed on while we slept:
        // another id in it means our connection ended.
        if (load(&s->id) != id || s->ready_ended) {
            result = COMM_WAIT_ENDED;
            break;
        }
        if (s->ready) {
            result = COMM_WAIT_OK;
            break;
        }
        if (timeout_ms < 0) {
            os_signal_wait(&s->ready_signal, OS_WAIT_FOREVER);
            continue;
        }
        int64_t left = deadline - os_time_ms();
        if (left <= 0) {
            result = COMM_READY_TIMEOUT;
            break;
        }
        os_signal_wait(&s->ready_signal, static_cast<int>(left));
    }
    os_signal_unlock(&s->ready_signal);
    return result;
}

void comm_iter_begin(int* cursor)
{
    if (cursor && load(&g_initialised))
        *cursor = 0;
}

int comm_iter_next(int* cursor, int* id, void** context)
{
    if (!cursor || !load(&g_initialised) || *cursor < 0 || *cursor >= COMM_SLOT_COUNT)
        return 0;
    ConnectionSlot* s = &g_slots[*cursor];
    os_mutex_lock(&s->life_lock);
    int slot_id = load(&s->id);
    void* ctx = slot_id ? s->event_context : nullptr;
    os_mutex_unlock(&s->life_lock);
    if (id)
        *id = slot_id;
    if (context)
        *context = ctx;
    ++*cursor;
    return 1;
}

int comm_with_context(int id, int (*fn)(void* context, void* argument), void* argument)
{
    ConnectionSlot* s = lookup(id);
    if (!s || !fn)
        return -1;
    os_mutex_lock(&s->life_lock);
    if (load(&s->id) != id || load(&s->state) == COMM_STATE_FREE) {
        os_mutex_unlock(&s->life_lock);
        return -1;
    }
    int rc = fn(s->event_context, argument);
    os_mutex_unlock(&s->life_lock);
    return rc;
}

} // extern "C"
