-- velk-server's SQLite schema, version 3: verified scores, the replay of each player's best, and the scores
-- held for a verifier.

ALTER TABLE scores ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;

CREATE TABLE replays(board TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id),
    score INTEGER NOT NULL, created_ms INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(board, player));

CREATE TABLE pending_scores(id INTEGER PRIMARY KEY, board TEXT NOT NULL,
    player INTEGER NOT NULL REFERENCES players(id), score INTEGER NOT NULL, created_ms INTEGER NOT NULL,
    replay BLOB NOT NULL);
