#!/usr/bin/env bash
# Checks that our player-record files and those of the .NET binary serializer (run on Mono by the
# reference peer) are interchangeable: each side reads what the other wrote, value for value, and
# for the same values and library both write the same bytes. Needs Mono (the peer's build.sh
# installs it when run as root); the game and `make test` never depend on it.
#
#   tools/nrbf-interop.sh            peer from ../shared/tools/nrbf-peer, or set NRBF_PEER_BUILD
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
peer_build=${NRBF_PEER_BUILD:-$root/../shared/tools/nrbf-peer/build.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! peer=$(sh "$peer_build"); then
    echo "nrbf-interop: the reference peer could not be built (is Mono installed?)" >&2
    exit 2
fi
cli=$work/unitdata_cli
c++ -std=c++20 -O1 -Wall -Wextra -I"$root/src" -o "$cli" "$root/tools/nrbf-interop/unitdata_cli.cpp" \
    "$root/src/persistence/UnitData.cpp" "$root/src/persistence/UnitDataJson.cpp" \
    "$root/src/platform/io/Nrbf.cpp" "$root/src/platform/io/BinaryStream.cpp" "$root/src/platform/io/Json.cpp" \
    "$root/src/platform/io/Utf16.cpp" "$root/src/platform/io/AtomicFile.cpp" "$root/src/platform/core/Log.cpp"

passed=0
failed=0
check() {  # check NAME EXPECTED ACTUAL
    if [ -n "$2" ] && [ "$2" = "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  expected %s\n  got      %s\n' "$1" "$2" "$3"
    fi
}

peer_lib='NrbfPeer, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null'
long_lib="$(printf 'L%.0s' $(seq 1 150)), Version=1.2.3.4, Culture=neutral, PublicKeyToken=null"  # 205 bytes
full=(m_Version=12 m_MaxStage=257 m_MaxScore=1234567 m_Gold=4321 m_OptionGameSound=true m_OptionGameGuild=false
      m_GameGuild=true m_GameReview=false m_MainAdsShowResetTime=638000000000000000 m_BallData=1033
      m_GoogleLogin=1 m_GoogleSaveScore=999 m_SelectBall=3 m_FaceBookScore=-2 m_SelectLanguage=5
      m_GamePlaySpeedUp=true)
extreme=(m_Version=2147483647 m_MaxScore=-2147483648 m_Gold=-1 m_MainAdsShowResetTime=-9223372036854775808
         m_BallData=2047 m_OptionGameGuild=true m_GamePlaySpeedUp=true)

# Ours -> peer: the peer reads what we wrote to the values we read back ourselves.
i=0
for lib in "$peer_lib" "Velk, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null" "$long_lib"; do
    for set in full extreme none; do
        i=$((i + 1))
        f=$work/ours-$i.bin
        case $set in
            full) "$cli" write "$f" "$lib" "${full[@]}" ;;
            extreme) "$cli" write "$f" "$lib" "${extreme[@]}" ;;
            none) "$cli" write "$f" "$lib" ;;
        esac
        check "peer reads ours ($set, library of ${#lib} bytes)" "$("$cli" read "$f")" "$(mono "$peer" read "$f")"
    done
done

# Same values, same library: byte-identical files.
"$cli" write "$work/ours-full.bin" "$peer_lib" "${full[@]}"
mono "$peer" write "$work/peer-full.bin" "${full[@]#m_}"
check "same bytes as the peer" "$(xxd -p "$work/peer-full.bin" | tr -d '\n')" "$(xxd -p "$work/ours-full.bin" | tr -d '\n')"

# Peer -> ours: older member sets, other orders and libraries.
peer_cases=(
    "--members 16"
    "--members 13"
    "--members 4"
    "--members 1"
    "--members 0"
    "--fields m_GamePlaySpeedUp,m_Gold,m_MainAdsShowResetTime,m_Version,m_OptionGameSound,m_SelectLanguage"
    "--assembly $long_lib"
    "--assembly Game.Core,Version=9.9.9.9,Culture=neutral,PublicKeyToken=0123456789abcdef --members 15"
)
values=(Version=10 MaxStage=120 MaxScore=98765 Gold=300 OptionGameSound=true MainAdsShowResetTime=637500000000000000
        SelectLanguage=8 GamePlaySpeedUp=true)
i=0
for opts in "${peer_cases[@]}"; do
    i=$((i + 1))
    f=$work/peer-$i.bin
    # Only the values of members this shape has.
    args=()
    shape_members=$(echo "$opts" | sed -n 's/.*--members \([0-9]*\).*/\1/p')
    shape_fields=$(echo "$opts" | sed -n 's/.*--fields \([^ ]*\).*/\1/p')
    order=(Version MaxStage MaxScore Gold OptionGameSound OptionGameGuild GameGuild GameReview MainAdsShowResetTime
           BallData GoogleLogin GoogleSaveScore SelectBall FaceBookScore SelectLanguage GamePlaySpeedUp)
    for v in "${values[@]}"; do
        key=${v%%=*}
        keep=1
        if [ -n "$shape_members" ]; then
            keep=0
            for ((k = 0; k < shape_members; k++)); do [ "${order[$k]}" = "$key" ] && keep=1; done
        elif [ -n "$shape_fields" ]; then
            case ",$shape_fields," in *",m_$key,"*) keep=1 ;; *) keep=0 ;; esac
        fi
        [ $keep = 1 ] && args+=("$v")
    done
    if [[ $opts == --assembly* ]]; then
        asm=${opts#--assembly }
        rest=""
        if [[ $asm == *" --members "* ]]; then rest=${asm##* --members }; asm=${asm% --members *}; fi
        if [ -n "$rest" ]; then
            mono "$peer" write "$f" --assembly "$asm" --members "$rest" "${args[@]}"
        else
            mono "$peer" write "$f" --assembly "$asm" "${args[@]}"
        fi
    else
        # shellcheck disable=SC2086
        mono "$peer" write "$f" $opts "${args[@]}"
    fi
    check "we read the peer's ($opts)" "$(mono "$peer" read "$f")" "$("$cli" read "$f" 2>&1)"
done

[ -n "${VERBOSE:-}" ] && mono "$peer" read "$work/ours-1.bin" && "$cli" read "$work/peer-2.bin"
echo "nrbf-interop: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
