#pragma once
// How a programmer gets its byte stream: one new stream for each programmer of a session, made
// on that session's clock (a read's deadline and a break's length run on it). The program gives
// the tty's; tests and the Simulator give streams of their own.
#include <functional>
#include <memory>

#include "serial/ByteStream.h"
#include "serial/SerialSyscalls.h"

class Clock;

using ByteStreamFactory = std::function<std::unique_ptr<ByteStream>(Clock& sessionClock)>;

// Streams on ttys through calls (not owned; it must outlive every stream made).
ByteStreamFactory PosixByteStreams(SerialSyscalls& calls);
