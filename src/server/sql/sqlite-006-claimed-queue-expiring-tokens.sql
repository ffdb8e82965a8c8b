-- velk-server's SQLite schema, version 6: the verification queue is the table. A held score is claimed by one
-- process (its holder) until its lease ends, counts its tries and waits out a back-off after a failed one;
-- long games are marked to go after the short ones. A token expires unless used (NULL: not used since this
-- version, so it lives on).

ALTER TABLE pending_scores ADD COLUMN holder TEXT;

ALTER TABLE pending_scores ADD COLUMN lease_until_ms INTEGER;

ALTER TABLE pending_scores ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0;

ALTER TABLE pending_scores ADD COLUMN not_before_ms INTEGER NOT NULL DEFAULT 0;

ALTER TABLE pending_scores ADD COLUMN background INTEGER NOT NULL DEFAULT 0;

CREATE INDEX pending_by_player ON pending_scores(player);

ALTER TABLE tokens ADD COLUMN expires_ms INTEGER;

CREATE INDEX tokens_by_player ON tokens(player);
