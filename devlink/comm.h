/* Connection manager of the link library.
 *
 * A fixed table of 256 connection slots. Connection ids come from a running
 * counter that starts at 1; a connection lives in slot id % 256 and the slot
 * belongs to it only while the slot's id equals that id, so a stale id whose
 * slot was reused is simply "not open". Every open connection owns one
 * transport object (a TransportOps table) and one comm thread that opens the
 * transport, waits for input, reads it and reports everything to the
 * connection's event callback.
 *
 * Results: 0 success, -1 when the library is not initialised or the id is
 * not open, unless a function says otherwise.
 *
 * Lifetime rules callers may rely on:
 *  - Once comm_open* returned 0, the connection reports its end exactly once
 *    through the callback (event 2 or 3); the callback owns the freeing of
 *    its context on those two events. When comm_open* returns -1 no event is
 *    ever raised and the context is still the caller's.
 *  - After comm_close returns, the comm thread of that connection has ended
 *    (or survived its 5 s join; its slot is then not reused until it ends).
 *  - Locks and signals of a slot live as long as the process; they are
 *    reset per connection, never destroyed under a waiter.
 *
 * Lock order: transaction lock, then wait lock, then slot lock, then
 * expectation lock, then the reply signal's mutex. The event callback runs
 * on the comm thread with no lock of the connection manager held.
 */
#ifndef DEVLINK_COMM_H
#define DEVLINK_COMM_H

#include "devlink/os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define COMM_SLOT_COUNT 256
#define COMM_EXPECT_COUNT 3
/* Stack size requested for a comm thread. */
#define COMM_THREAD_STACK (1024 * 1024)

/* Slot states (comm_state). */
enum {
    COMM_STATE_FREE = 0,       /* free, or ended and awaiting release */
    COMM_STATE_OPENING = 1,    /* allocated, comm thread opening */
    COMM_STATE_CONNECTED = 2
};

/* Event codes: the low byte of the callback's event argument. */
enum {
    COMM_EVENT_CONNECTED = 1,      /* open succeeded; data NULL, length 0 */
    COMM_EVENT_CONNECT_FAILED = 2, /* open failed; last event */
    COMM_EVENT_FINISHED = 3,       /* ended after having been connected; last event */
    COMM_EVENT_DATA = 5,           /* data received: the receive buffer, bytes read (never 0);
                                      bits 16 and up carry poll's aux value */
    COMM_EVENT_TIMEOUT = 6         /* nothing happened within the wait time-out */
};
#define COMM_EVENT_CODE(event) ((event) & 0xFF)

/* Condition flags recorded by a transport's wait_many. 16 is recorded only
 * when none of the others is. */
enum {
    COMM_COND_READABLE = 1,
    COMM_COND_WRITABLE = 2,
    COMM_COND_TIMEOUT = 16,
    COMM_COND_ERROR = 32
};

/* set_mode values. */
enum {
    COMM_MODE_READ = 1,
    COMM_MODE_WRITE = 2
};

/* Results of comm_wait_reply and comm_wait_ready. */
enum {
    COMM_WAIT_OK = 0,
    COMM_WAIT_BAD_ID = -1,
    COMM_WAIT_TIMEOUT = -2,
    COMM_WAIT_ENDED = -3,
    COMM_READY_TIMEOUT = 6
};

/* Event callback: runs on the comm thread. A nonzero result ends the
 * connection. After event 2 or 3 it is not called again for that id. */
typedef int (*CommEventCallback)(int id, int event, const char* data, int length, void* context);

/* The nine operations every transport fills. The first argument is the
 * transport object; results are 0 for success unless noted.
 *  create(&object)      allocate and initialise the object, no I/O; 0
 *  destroy(&object)     close what is still open (release descriptors),
 *                       free the object, set the pointer to NULL; 0
 *  open(object)         connect to the configured device; 0 or -1. Runs on
 *                       the comm thread, may block up to the connect
 *                       time-out, and must give up at once after close.
 *  close(object)        any thread: make a blocked wait_many/read/write/open
 *                       of the comm thread return promptly and every later
 *                       wait report COMM_COND_ERROR or fail. Only stops and
 *                       wakes; never frees and never releases a descriptor
 *                       the comm thread may still be using (destroy does).
 *  read(object, buffer, &size)  size = room on entry; reads what is there
 *                       without waiting: 0 with size = bytes (0 = nothing),
 *                       -1 on error or when the peer closed
 *  write(object, data, length, &written, timeout_ms)  writes up to length
 *                       bytes waiting at most timeout_ms (0 = no limit): 0
 *                       with written set, negative on error. Must make
 *                       progress or fail within its time-out.
 *  poll(object, mask, &aux)  conditions recorded by the last wait_many,
 *                       masked with mask; aux set to 0
 *  set_mode(object, mode)    COMM_MODE_READ or COMM_MODE_WRITE for the next wait
 *  wait_many(objects, count, timeout_ms)  wait until one object reaches its
 *                       wanted condition or the time-out passes (0 = no
 *                       limit); record every object's flags; 0 or -1
 */
typedef struct TransportOps {
    int (*create)(void** object);
    int (*destroy)(void** object);
    int (*open)(void* object);
    int (*close)(void* object);
    int (*read)(void* object, char* buffer, int* size);
    int (*write)(void* object, const char* data, int length, int* written, int timeout_ms);
    int (*poll)(void* object, int mask, int* aux);
    int (*set_mode)(void* object, int mode);
    int (*wait_many)(void** objects, int count, int timeout_ms);
} TransportOps;

/* Stores the connection parameters in a freshly created transport object
 * (the transport's configure step); called by comm_open_transport before
 * the comm thread starts. 0, or -1 to refuse (the open then fails). */
typedef int (*TransportConfigure)(void* object, int id, const void* config);

/* One reply expectation. */
typedef struct ReplyExpectation {
    void* buffer;          /* NULL = not armed */
    int capacity;          /* bytes */
    int received_length;   /* full length of the frame last delivered, 0 = none */
    int pending;           /* 1 while awaited */
    int expected_command;  /* command number that fills it */
} ReplyExpectation;

/* One slot of the connection table. Internal to the connection manager:
 * read it only through the comm_* operations. */
typedef struct ConnectionSlot {
    int id;                         /* connection id held by the slot; 0 = none */
    int state;                      /* COMM_STATE_* */
    OsThread thread;                /* the comm thread */
    OsMutex slot_lock;              /* held by a send and the release */
    OsMutex transaction_lock;       /* held from comm_expect to comm_unexpect */
    OsMutex expect_lock;            /* guards the expectations' buffers and lengths */
    OsSignal reply_signal;          /* its mutex guards the pending flags */
    OsSignal ready_signal;          /* its mutex guards ready */
    ReplyExpectation expect[COMM_EXPECT_COUNT];
    int ready;
    void* event_context;
    CommEventCallback event_callback;
    void* transport;
    char* rx_buffer;
    int rx_buffer_size;
    int wait_timeout_ms;
    int stop;                       /* set by comm_close */
    TransportOps ops;
    /* Book-keeping that makes the table safe against racing threads. */
    OsMutex life_lock;              /* guards id/state changes, transport and context pointers */
    OsSignal exit_signal;           /* its mutex guards thread_alive */
    int thread_alive;               /* id whose comm thread still runs here (slot not
                                       reusable while nonzero); 0 = none */
    int ended;                      /* connection ended (under the reply mutex) */
    int ready_ended;                /* connection ended (under the ready mutex) */
    int armed[COMM_EXPECT_COUNT];   /* expectation armed (under the reply mutex) */
    unsigned long transaction_owner;/* thread holding transaction_lock */
    int transaction_depth;
    /* The reply wait and what its caller reads afterwards. */
    OsMutex wait_lock;              /* held through a reply wait; sends from other threads
                                       than the comm thread take it too */
    int held;                       /* the caller reads the buffers (from the end of a wait to
                                       the next wait or the disarm); under expect_lock */
    void* stash[COMM_EXPECT_COUNT]; /* frames that arrived while held, for the next wait */
    int stash_capacity[COMM_EXPECT_COUNT];
    int stash_length[COMM_EXPECT_COUNT]; /* full length of the stashed frame, 0 = none */
    unsigned deliveries;            /* counts replies delivered and the end (atomic) */
} ConnectionSlot;

/* Library start and stop. comm_init: 0, nothing when already initialised.
 * comm_shutdown: closes every connection (joining each comm thread for at
 * most 5 s) and returns to the uninitialised state; nothing a surviving
 * thread touches is freed. comm_is_ready: 0 when initialised, else -1. */
int comm_init(void);
int comm_shutdown(void);
int comm_is_ready(void);

/* Opens by connection string (devlink/connstr.h describes the six forms).
 * 0 and *id, or -1 (malformed string, no free slot, transport missing,
 * thread not started). */
int comm_open(int* id, const char* connection_string, CommEventCallback callback,
              int rx_buffer_size, int wait_timeout_ms, void* context);
/* FTDI adapter without line settings. */
int comm_open_ftdi(int* id, const char* serial_number, CommEventCallback callback,
                   int rx_buffer_size, int wait_timeout_ms, void* context);
/* FTDI adapter with line settings (parity 0 none, 1 odd, 2 even; flow 1 RTS/CTS). */
int comm_open_ftdi_line(int* id, const char* serial_number, int baud, int data_bits,
                        int stop_bits, int parity, int flow, CommEventCallback callback,
                        int rx_buffer_size, int wait_timeout_ms, void* context);
/* USB bulk device (vendor and product id, device name). */
int comm_open_usb(int* id, int vendor_id, int product_id, const char* device_name,
                  CommEventCallback callback, int rx_buffer_size, int wait_timeout_ms,
                  void* context);
/* Serial port; port_name is a device path (COMn is mapped by the
 * connection-string parser through settings_serial_device_path). */
int comm_open_serial(int* id, const char* port_name, int baud, int data_bits, int stop_bits,
                     int parity, int flow, CommEventCallback callback, int rx_buffer_size,
                     int wait_timeout_ms, void* context);
/* TCP to a dotted IPv4 address. */
int comm_open_net(int* id, const char* host, int port, int connect_timeout_ms,
                  CommEventCallback callback, int rx_buffer_size, int wait_timeout_ms,
                  void* context);
/* Bluetooth RFCOMM; -1 also when the Bluetooth layer is not available. */
int comm_open_bt(int* id, const char* address, int port, const char* pin,
                 int connect_timeout_ms, CommEventCallback callback, int rx_buffer_size,
                 int wait_timeout_ms, void* context);
/* Opens over any transport table: the common path of the six above, and
 * the way tests plug in a transport double. configure (may be NULL) gets
 * the new object, the id and config before the comm thread starts. */
int comm_open_transport(int* id, const TransportOps* ops, TransportConfigure configure,
                        const void* config, CommEventCallback callback, int rx_buffer_size,
                        int wait_timeout_ms, void* context);

/* -1 when not initialised; 0 otherwise (also for an id not open): stops the
 * connection and joins its comm thread (at most 5 s). Never call it from
 * the connection's own comm thread: a callback ends its connection by
 * returning nonzero. */
int comm_close(int id);
/* Stops every open connection and joins the comm threads. */
int comm_close_all(void);
/* COMM_STATE_*; 0 for an id not open; -1 when not initialised. */
int comm_state(int id);

/* Writes the whole buffer (repeating the transport's write), each write
 * waiting at most timeout_ms. sent (may be NULL) receives the bytes
 * written. 0 also when the connection is not connected or length is 0
 * (nothing sent); negative when a write failed; -1 bad id. A send from any
 * thread but the connection's comm thread waits while a reply wait runs on
 * the connection; the comm thread's own sends (probes, handlers) never do. */
int comm_send(int id, const void* data, int length, int* sent, int timeout_ms);

/* Reply expectations, the rendezvous of a transaction (caller's thread)
 * and the frame reader (comm thread):
 * comm_expect arms the three (command, buffer, capacity) triples and holds
 *   the connection's transaction lock until comm_unexpect (a second
 *   transaction on the connection waits here). Only on a connected id.
 * comm_deliver (frame reader): copies a frame into the first armed
 *   expectation of that command (at most its capacity; the full length is
 *   recorded); 0 when one took it, -1 otherwise.
 * comm_wait_reply: waits at most timeout_ms until any armed expectation got
 *   its frame, then reports the three received lengths and re-arms them.
 *   0 a reply arrived, -1 bad id or not connected, -2 time-out, -3 the
 *   connection ended (or nothing was received). Wakes at once when the
 *   connection ends or is closed. The buffers then belong to the caller until
 *   its next wait or comm_unexpect: a frame arriving meanwhile is kept aside
 *   and counts as arrived during the next wait, never written over what the
 *   caller reads. The comm thread itself never waits (-2 at once), and the
 *   wait never holds a lock the comm thread needs to send.
 * comm_unexpect disarms and releases the transaction lock when the calling
 *   thread holds it, whatever the connection's state. */
void comm_expect(int id, int command0, void* buffer0, int capacity0, int command1,
                 void* buffer1, int capacity1, int command2, void* buffer2, int capacity2);
void comm_unexpect(int id);
int comm_wait_reply(int id, int* length0, int* length1, int* length2, int timeout_ms);
int comm_deliver(int id, int command, const void* data, int length);

/* 1 when the calling thread is the comm thread of connection id (a frame handler or the
 * event callback runs there), else 0. Such a thread can send but never wait for a reply:
 * it is the one that would have to read it. */
int comm_on_own_thread(int id);

/* Ready condition (set once the device is identified). comm_wait_ready:
 * 0 ready, 6 time-out, -3 the connection ended before becoming ready,
 * -1 bad id. */
int comm_signal_ready(int id);
int comm_wait_ready(int id, int timeout_ms);

/* Iteration over the table: comm_iter_begin sets the cursor to 0;
 * comm_iter_next reports slot *cursor's id (0 for a free slot) and event
 * context, advances and returns 1; 0 when every slot was reported or the
 * library is not initialised. A context is reported only while its
 * connection has not delivered its last event; to use it beyond that
 * instant, use comm_with_context. */
void comm_iter_begin(int* cursor);
int comm_iter_next(int* cursor, int* id, void** context);

/* Runs fn(context, argument) while the connection's event context is
 * guaranteed alive (its last event cannot start meanwhile). fn runs under a
 * lock of the slot: keep it short and call no comm_* operation from it.
 * fn's result, or -1 when the id is not open or has ended (fn not called). */
int comm_with_context(int id, int (*fn)(void* context, void* argument), void* argument);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_COMM_H */
