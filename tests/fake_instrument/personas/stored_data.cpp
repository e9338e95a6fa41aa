// The stored-data read the spectrometer personas share: 8410 opens a transfer and answers its
// id, 8411 selects an object through the persona's own source, 8412 serves it in chunks of
// {u32 length, 4 bytes, data}, a chunk of length 0 ending it (M58: 8210 to 8212, chunks of
// {u32 length, data}). Faults for the tests: see install_stored_data in fake_instrument.h.
#include <algorithm>
#include <cstring>
#include <string>

#include "fake_instrument/fake_instrument.h"
#include "support/le_bytes.h"

namespace fake {

namespace {

using Bytes = std::vector<uint8_t>;

}  // namespace

void install_stored_data(FakeInstrument& dev, const std::string& prefix, uint32_t transfer_base,
                         StoredObjectSource source, StoredDataLayout layout) {
  const std::string transfer = prefix + ".transfer", served = prefix + ".served",
                    object_key = prefix + ".object", chunk_size = prefix + ".chunk_size",
                    fault_key = prefix + ".fault";
  // The chunk size is kept as state and read again on every chunk request, so a test can change
  // "<prefix>.chunk_size" between chunks.
  dev.set_state(chunk_size, le32(layout.chunk_size));
  const int open_command = layout.open_command;
  const size_t header = layout.chunk_header;

  Rule open;
  open.respond = [&dev, transfer, served, transfer_base](const Request&, Frame& reply) {
    // Each open increments the stored transfer counter and resets the served count. The id it
    // answers is transfer_base plus the counter, so M58 with base 0x5800 and a counter of 0
    // answers 0x5801.
    const uint32_t id = get32(dev.state(transfer), 0) + 1;
    dev.set_state(transfer, le32(id));
    dev.set_state(served, le32(0));
    reply.payload = Bytes(8, 0);
    put32(reply.payload, 4, transfer_base + id);
    return true;
  };
  dev.on_command(open_command, open);

  Rule select;
  const std::string select_parameter = prefix + ".select_parameter";
  select.respond = [&dev, object_key, source, select_parameter](const Request& q, Frame& reply) {
    const Bytes parameter = dev.state(select_parameter);
    // Only a select_parameter state of exactly 4 bytes overrides the reply's parameter, using its
    // low 16 bits.
    if (parameter.size() == 4) reply.parameter = static_cast<uint16_t>(get32(parameter, 0));
    if (q.frame.payload.size() != 68) {
      reply.status = 2;
      return true;
    }
    Bytes object;
    // The source fills a 68-byte zeroed answer; M58 writes the size at offset 4 and the kind at
    // offset 8.
    reply.payload = Bytes(68, 0);
    if (!source(q.frame.payload, object, reply.payload)) {
      // A refused kind gets an empty payload and status 3, and the previously selected object
      // stays in the state.
      reply.payload.clear();
      reply.status = 3;
      return true;
    }
    dev.set_state(object_key, object);
    return true;
  };
  dev.on_command(open_command + 1, select);

  Rule piece;
  piece.respond = [&dev, transfer, served, object_key, chunk_size, fault_key, transfer_base,
                   header](const Request& q, Frame& reply) {
    const Bytes& r = q.frame.payload;
    // The request is {u32 offset, u32 transfer id, 4 more bytes}. An id that is not the current
    // one, such as one from an earlier open, gets status 4.
    if (r.size() != 12 || get32(r, 4) != transfer_base + get32(dev.state(transfer), 0)) {
      reply.status = 4;
      return true;
    }
    const Bytes object = dev.state(object_key);
    const uint32_t offset = get32(r, 0);
    // Every valid chunk request is counted, including the ones at or past the end of the object.
    const uint32_t count = get32(dev.state(served), 0) + 1;
    dev.set_state(served, le32(count));
    const Bytes fault_bytes = dev.state(fault_key);
    const std::string fault(fault_bytes.begin(), fault_bytes.end());
    // With "stop_after:2", the first two chunk requests are answered and the third (count 3 > 2)
    // gets no reply at all.
    if (fault.rfind("stop_after:", 0) == 0 && count > std::stoul(fault.substr(11))) return false;

    uint32_t size = get32(dev.state(chunk_size), 0);
    if (fault == "oversize_chunk") size = 9000;
    // For M58 (17000 bytes, chunk 8174), offsets 0, 8174 and 16348 give 8174, 8174 and 652 bytes.
    // Offset 17000 or beyond gives a length of 0, which ends the read.
    const uint32_t left = offset < object.size() ? static_cast<uint32_t>(object.size() - offset) : 0;
    const uint32_t n = std::min(size, left);
    Bytes out(header + n, 0);
    put32(out, 0, n);
    if (n) std::memcpy(out.data() + header, object.data() + offset, n);
    // The oversize fault declares 9000 and pads with 0xEE up to 9000 data bytes, so even the final
    // zero-length chunk becomes 9000 bytes.
    if (fault == "oversize_chunk" && n < 9000) {
      out.resize(header + 9000, 0xEE);
      put32(out, 0, 9000);
    }
    // This fault declares 100 bytes more than it sends, and leaves the final zero-length chunk
    // untouched.
    if (fault == "length_over_payload" && n > 0) put32(out, 0, n + 100);
    reply.payload = out;
    return true;
  };
  dev.on_command(open_command + 2, piece);
}

}  // namespace fake
