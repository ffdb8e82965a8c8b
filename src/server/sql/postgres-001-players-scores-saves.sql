-- velk-server's PostgreSQL schema, version 1: players, their tokens and link codes, the boards with their
-- rank buckets, saved games and their history. Released: never edited, only followed by the next version's
-- file.

CREATE TABLE players(id BIGSERIAL PRIMARY KEY, name TEXT NOT NULL, created_ms BIGINT NOT NULL);

CREATE TABLE tokens(hash TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id),
    created_ms BIGINT NOT NULL);

CREATE TABLE link_codes(hash TEXT PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id),
    expires_ms BIGINT NOT NULL);

CREATE TABLE scores(board TEXT NOT NULL, player BIGINT NOT NULL REFERENCES players(id),
    score BIGINT NOT NULL, updated_ms BIGINT NOT NULL, PRIMARY KEY(board, player));

CREATE INDEX scores_by_rank ON scores(board, score, player);

CREATE TABLE score_buckets(board TEXT NOT NULL, level INTEGER NOT NULL, bucket BIGINT NOT NULL,
    players BIGINT NOT NULL, PRIMARY KEY(board, level, bucket));

CREATE TABLE saved_games(player BIGINT NOT NULL REFERENCES players(id), name TEXT NOT NULL,
    revision BIGINT NOT NULL, played_ms BIGINT NOT NULL, modified_ms BIGINT NOT NULL, data BYTEA NOT NULL,
    PRIMARY KEY(player, name));

CREATE TABLE saved_game_history(id BIGSERIAL PRIMARY KEY, player BIGINT NOT NULL REFERENCES players(id),
    name TEXT NOT NULL, revision BIGINT NOT NULL, played_ms BIGINT NOT NULL, replaced_ms BIGINT NOT NULL,
    data BYTEA NOT NULL);

CREATE INDEX history_by_game ON saved_game_history(player, name, id);
