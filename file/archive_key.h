#pragma once
// Scrambling of KZA archives: every byte at file offset o is XORed with
// key[o mod 12]. The key material (fill byte, the twelve per-position
// transforms and the second fixed key) is a setting shared by the reader and
// the packer; its default is the format's fixed value.
#include <cstddef>
#include <cstdint>

constexpr int ARCHIVE_KEY_SIZE = 12;

struct ArchiveKeyMaterial {
    uint8_t fill;                        // every position before the transform when no password
    uint8_t xorValue[ARCHIVE_KEY_SIZE];  // transform of position i: rotate-left(v ^ xorValue[i], rotate[i])
    uint8_t rotate[ARCHIVE_KEY_SIZE];
    uint8_t secondFill;  // the second fixed key: this byte everywhere, untransformed
};

const ArchiveKeyMaterial* GetDefaultArchiveKeyMaterial();
// The active material; SetArchiveKeyMaterial(null) restores the default. Kept
// over start-up (the archive manager's reset does not touch it).
const ArchiveKeyMaterial* GetArchiveKeyMaterial();
void SetArchiveKeyMaterial(const ArchiveKeyMaterial* material);

// Key from a password (its characters repeated to 12 bytes; null or empty: the
// fixed fill), then each position transformed.
void MakeArchiveKeyFrom(const ArchiveKeyMaterial* material, const char* password, uint8_t* key);
void MakeSecondArchiveKeyFrom(const ArchiveKeyMaterial* material, uint8_t* key);
// The same with the active material.
int MakeArchiveKey(const char* password, uint8_t* key);
void MakeSecondArchiveKey(uint8_t* key);

// Scrambles or unscrambles a buffer whose first byte lies at fileOffset.
void ApplyArchiveKey(void* buffer, size_t length, uint64_t fileOffset, const uint8_t* key);
