#pragma once

#include <chrono>

struct fuse_session;
class CRequestMeter;

// Puts the meter between the kernel and the session: every request read
// from the kernel is counted by kind, and every answer waits nLatency before
// it is written back, as a file system a round trip away answers. Call
// after the session is mounted and before its loop; the meter must outlive
// the loop. False (errno set) when libfuse refuses.
bool AttachMeteredWire(fuse_session* pSession, CRequestMeter& meter, std::chrono::microseconds nLatency);
