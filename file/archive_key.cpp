/*
 * Makes 12-byte archive keys from one process-wide key material and XORs a key over a buffer
 * according to each byte's file offset, so any slice of an archive can be unscrambled by itself.
 * The material starts as the default and is replaced by SetArchiveKeyMaterial. MakeArchiveKey and
 * MakeSecondArchiveKey read it when they are called, so a key made before a change keeps the old
 * material. XOR is its own inverse, so ApplyArchiveKey both scrambles and unscrambles.
 */
#include "file/archive_key.h"

#include <cstring>

namespace {

const ArchiveKeyMaterial kDefaultMaterial = {
    0x3C,
    {0x5A, 0xC3, 0x96, 0x2D, 0x71, 0xE8, 0x0F, 0xB4, 0x69, 0xD2, 0x47, 0x8E},
    {1, 3, 5, 7, 2, 4, 6, 0, 3, 1, 7, 5},
    0xE6,
};

ArchiveKeyMaterial g_Material = kDefaultMaterial;

uint8_t RotateLeft8(uint8_t v, unsigned n) {
    n &= 7;
    return n ? static_cast<uint8_t>((v << n) | (v >> (8 - n))) : v;
}

}  // namespace

const ArchiveKeyMaterial* GetDefaultArchiveKeyMaterial() {
    return &kDefaultMaterial;
}
const ArchiveKeyMaterial* GetArchiveKeyMaterial() {
    return &g_Material;
}
void SetArchiveKeyMaterial(const ArchiveKeyMaterial* material) {
    g_Material = material ? *material : kDefaultMaterial;
}

// At most 12 password characters are counted, so a longer password uses only its first 12; "ab"
// gives a, b, a, b, … before each position is transformed.
void MakeArchiveKeyFrom(const ArchiveKeyMaterial* material, const char* password, uint8_t* key) {
    size_t length = 0;
    if (password) {
        while (length < ARCHIVE_KEY_SIZE && password[length] != '\0') length++;
    }
    for (int i = 0; i < ARCHIVE_KEY_SIZE; i++) {
        uint8_t v = length ? static_cast<uint8_t>(password[i % length]) : material->fill;
        key[i] = RotateLeft8(static_cast<uint8_t>(v ^ material->xorValue[i]), material->rotate[i]);
    }
}

void MakeSecondArchiveKeyFrom(const ArchiveKeyMaterial* material, uint8_t* key) {
    for (int i = 0; i < ARCHIVE_KEY_SIZE; i++) key[i] = material->secondFill;
}

int MakeArchiveKey(const char* password, uint8_t* key) {
    MakeArchiveKeyFrom(&g_Material, password, key);
    return 0;
}

void MakeSecondArchiveKey(uint8_t* key) {
    MakeSecondArchiveKeyFrom(&g_Material, key);
}

void ApplyArchiveKey(void* buffer, size_t length, uint64_t fileOffset, const uint8_t* key) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    // k is the key position of the first byte; for fileOffset 14 it is 2, so pattern runs
    // key[2..11], key[0..11], key[0..1].
    unsigned k = static_cast<unsigned>(fileOffset % ARCHIVE_KEY_SIZE);
    // 24 bytes hold the key twice: three 8-byte words whose phase repeats.
    uint8_t pattern[2 * ARCHIVE_KEY_SIZE];
    for (int i = 0; i < 2 * ARCHIVE_KEY_SIZE; i++) pattern[i] = key[(k + i) % ARCHIVE_KEY_SIZE];
    uint64_t w[3];
    memcpy(w, pattern, sizeof(w));
    size_t i = 0;
    // Each step covers 24 bytes, which is two whole turns of the key, so every block starts again
    // at phase k and the same three words fit all of them.
    for (; i + sizeof(w) <= length; i += sizeof(w)) {
        uint64_t v[3];
        memcpy(v, p + i, sizeof(v));
        v[0] ^= w[0];
        v[1] ^= w[1];
        v[2] ^= w[2];
        memcpy(p + i, v, sizeof(v));
    }
    // The tail is under 24 bytes and starts at phase k, so it can index pattern from 0.
    for (size_t j = 0; i < length; i++, j++) p[i] ^= pattern[j];
}
