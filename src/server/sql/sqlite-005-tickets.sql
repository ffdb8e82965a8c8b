-- velk-server's SQLite schema, version 5: game tickets; a held score keeps the one its game was played from,
-- a verified row the start its ticket granted, a player the highest stage a verified game of theirs reached.

CREATE TABLE tickets(id TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    board TEXT NOT NULL, seed INTEGER NOT NULL, stage INTEGER NOT NULL, balls INTEGER NOT NULL,
    issued_ms INTEGER NOT NULL, state TEXT NOT NULL DEFAULT 'issued'
    CHECK (state IN ('issued', 'held', 'scored')), score INTEGER, replay_hash TEXT,
    verified INTEGER NOT NULL DEFAULT 0, refused INTEGER NOT NULL DEFAULT 0, reason TEXT);

ALTER TABLE pending_scores ADD COLUMN ticket TEXT REFERENCES tickets(id);

ALTER TABLE scores ADD COLUMN stage INTEGER NOT NULL DEFAULT 0;

ALTER TABLE scores ADD COLUMN balls INTEGER NOT NULL DEFAULT 0;

ALTER TABLE players ADD COLUMN reached_stage INTEGER NOT NULL DEFAULT 0;
