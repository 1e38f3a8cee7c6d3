/*
 * Sends both requests in one write, then gathers reply bytes until the device attributes arrive,
 * the time runs out, the buffer fills or a read fails. Whatever came in by then decides the
 * answer.
 */
#include "platform/console_mode_query.h"

#include <cstring>

#include "platform/terminal_reply.h"

const char kSynchronizedOutputQuery[] = "\x1b[?2026$p\x1b[c";

bool ask_synchronized_output(const ConsoleReplyChannel& channel) {
    const auto* query = reinterpret_cast<const uint8_t*>(kSynchronizedOutputQuery);
    if (!channel.write_query(query, static_cast<uint32_t>(std::strlen(kSynchronizedOutputQuery)))) return false;
    uint8_t replies[kReplyCapacity];
    uint32_t count = 0;
    const uint32_t start = channel.now_milliseconds();
    for (;;) {
        // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 4 is 10 ms.
        const uint32_t waited = channel.now_milliseconds() - start;
        if (waited >= kReplyWaitMilliseconds || count == kReplyCapacity) break;
        const int32_t read = channel.read_reply(replies + count, kReplyCapacity - count, kReplyWaitMilliseconds - waited);
        if (read < 0 || static_cast<uint32_t>(read) > kReplyCapacity - count) break;
        count += static_cast<uint32_t>(read);
        // All bytes so far are scanned again, since one reply may be split across reads.
        if (scan_terminal_replies(replies, count).device_attributes_seen) break;
    }
    return scan_terminal_replies(replies, count).synchronized_output;
}
