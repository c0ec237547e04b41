#pragma once
// How this run ended, for the final screen. The flags are cleared when a vehicle
// information screen opens.
//
// The copy-done flag: the copy reached the card in full and the user was told so.
bool GetCopyDoneFlag();
void SetCopyDoneFlag(bool done);
// Beside the flag, always 1; nothing in the program asks it.
int GetCopyDoneAlwaysOne();
// The card-step flag: the run went on to a card step (format, clean-up or copy), so
// its outcome is a card run's, success or failure, even when the card is gone by the
// time the final screen shows it.
bool GetCardStepFlag();
void SetCardStepFlag(bool tried);
// The run-failed flag: the run ended without a complete update whatever the card
// steps did (files kept missing, or the card of the run went away): its outcome is
// failure, with a card or without.
bool GetRunFailedFlag();
void SetRunFailedFlag(bool failed);
// The download-incomplete flag: the download ended with files the user chose not to
// fetch again; the card was left as it was. Its outcome says the download is not
// complete, with a card or without.
bool GetDownloadIncompleteFlag();
void SetDownloadIncompleteFlag(bool incomplete);
