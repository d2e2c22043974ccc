#pragma once
// The processor's vector register state, as it affects the speed of library code.

namespace platform {

// Marks the upper halves of the AVX registers unused (VZEROUPPER) on processors that have them;
// does nothing elsewhere. Qt's AVX2 fill routines (filling an image, painting, making a label)
// return with them in use, and while they are, every SSE-encoded instruction carries a false
// dependency on them: the SHA-1 rounds of SQLCipher's key derivation then take about twice as
// long. Call it right before such work.
void releaseUpperVectorState();

}  // namespace platform
