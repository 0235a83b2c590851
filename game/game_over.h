#pragma once
// The end of a game: the last frame of play fades out, the score enters the
// table, the table is saved and the ranking screen shows it.
void GameOver(int score);
