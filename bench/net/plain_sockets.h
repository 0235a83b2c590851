#pragma once
// The plain blocking-socket pair the network benchmark compares against,
// kept apart from the library's headers, whose socket names collide with the
// system's: a sender thread sends each frame (length and payload) in one
// send; the receiver takes the length and then the payload with MSG_WAITALL.
#include <cstdint>
#include <string>
#include <vector>

bool StartPlain();
void StopPlain();
// Sends frames[i % size] for i < count from the sender thread and receives
// them all; the payloads received, in order, when `received` is given.
bool PlainExchange(const std::vector<std::string>& frames, int64_t count, std::string* received);
