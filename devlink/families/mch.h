/* The MCH text-message channel: one command, 48878 (0xBEEE), carrying a length-prefixed 8-bit
 * text. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_MCH_H
#define DEVLINK_FAMILIES_MCH_H

#ifdef __cplusplus
extern "C" {
#endif

#define MCH_TEXT_MAX 4092

/* Sends the message record {u32 length, text} without waiting (parameter field 0, time-out
 * 1000 ms): the length and its `length` text bytes. A length above 4092 is sent as 4092 with
 * the record's first 4092 text bytes, so the length field always says what follows. The
 * send's result (0 once the frame is out); -1 for a null record. */
int mch_send_message(int id, const void* record);

#ifdef __cplusplus
}
#endif

#endif
