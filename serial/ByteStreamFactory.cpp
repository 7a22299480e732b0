#include "serial/ByteStreamFactory.h"

#include "serial/PosixByteStream.h"

ByteStreamFactory PosixByteStreams(SerialSyscalls& calls) {
    return [&calls](Clock& sessionClock) -> std::unique_ptr<ByteStream> {
        return std::make_unique<PosixByteStream>(calls, sessionClock);
    };
}
