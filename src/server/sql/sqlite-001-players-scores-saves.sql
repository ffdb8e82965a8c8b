-- velk-server's SQLite schema, version 1: players, their tokens and link codes, the boards with their rank
-- buckets, saved games and their history. Released: never edited, only followed by the next version's file.

CREATE TABLE players(id INTEGER PRIMARY KEY, name TEXT NOT NULL, created_ms INTEGER NOT NULL);

CREATE TABLE tokens(hash TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    created_ms INTEGER NOT NULL);

CREATE TABLE link_codes(hash TEXT PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    expires_ms INTEGER NOT NULL);

CREATE TABLE scores(board TEXT NOT NULL, player INTEGER NOT NULL REFERENCES players(id),
    score INTEGER NOT NULL, updated_ms INTEGER NOT NULL, PRIMARY KEY(board, player));

CREATE INDEX scores_by_rank ON scores(board, score, player);

CREATE TABLE score_buckets(board TEXT NOT NULL, level INTEGER NOT NULL, bucket INTEGER NOT NULL,
    players INTEGER NOT NULL, PRIMARY KEY(board, level, bucket));

CREATE TABLE saved_games(player INTEGER NOT NULL REFERENCES players(id), name TEXT NOT NULL,
    revision INTEGER NOT NULL, played_ms INTEGER NOT NULL, modified_ms INTEGER NOT NULL, data BLOB NOT NULL,
    PRIMARY KEY(player, name));

CREATE TABLE saved_game_history(id INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(id),
    name TEXT NOT NULL, revision INTEGER NOT NULL, played_ms INTEGER NOT NULL, replaced_ms INTEGER NOT NULL,
    data BLOB NOT NULL);

CREATE INDEX history_by_game ON saved_game_history(player, name, id);
