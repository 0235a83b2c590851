#pragma once
// The ranking screen: the nine best scores, the new rank when there is one,
// until SPACE.

// rank 1..9 marks a new entry (its picture, its text and the clear music
// first), -1 none. Gives the result of stopping the ending music.
int ShowHiScore(int rank);
