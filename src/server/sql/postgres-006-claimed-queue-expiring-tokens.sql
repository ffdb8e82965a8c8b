-- velk-server's PostgreSQL schema, version 6: the verification queue is the table. A held score is claimed by
-- one process (its holder) until its lease ends, counts its tries and waits out a back-off after a failed one;
-- long games are marked to go after the short ones. A token expires unless used (NULL: not used since this
-- version, so it lives on).

ALTER TABLE pending_scores ADD COLUMN holder TEXT, ADD COLUMN lease_until_ms BIGINT,
    ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0, ADD COLUMN not_before_ms BIGINT NOT NULL DEFAULT 0,
    ADD COLUMN background BOOLEAN NOT NULL DEFAULT FALSE;

CREATE INDEX pending_by_player ON pending_scores(player);

ALTER TABLE tokens ADD COLUMN expires_ms BIGINT;

CREATE INDEX tokens_by_player ON tokens(player);
